// tevano-sheet-dump --as recipients|merge [--stats] FILE: what the client makes of a customer's file, as
// one JSON object on standard output. It runs the readers the two recipient tabs run, so support staff
// see exactly the rows, pairs and titles the client would. With --stats it prints only the table's size
// and a digest, {"rows": n, "columns": n, "cells": n, "sha256": "..."}, so that a read can be timed from
// outside and checked against another reader: SHA-256 over each cell's UTF-8 bytes followed by 0x1F, and
// 0x1E after each row; for merge the first row is the titles as the tab shows them.

#include "lib/sheets/sheet_files.h"
#include "lib/sheets/sheet_trace.h"

#include <QCoreApplication>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <exception>

namespace {

// Appends text's UTF-8 to out without a string of its own per text; text with surrogates goes through
// QString::toUtf8, which decides what a lone one becomes.
void append_utf8(QByteArray& out, const QString& text)
{
    const int n = text.size();
    const QChar* c = text.constData();
    int at = out.size();
    out.resize(at + 3 * n);
    char* o = out.data() + at;
    for (int i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u < 0x80) {
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            out.truncate(at);
            out += text.toUtf8();
            return;
        } else {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    out.truncate(int(o - out.constData()));
}

// Compact JSON written straight into one buffer: the rows of a big list go out without a JSON tree.
// Keys are written in the order QJsonObject keeps them (sorted), as earlier versions printed them.
class JsonOut {
public:
    void raw(const char* s) { out_ += s; }
    void key(const char* k)
    {
        comma();
        string(QString::fromLatin1(k));
        out_ += ':';
        first_ = true;
    }
    void open(char c)
    {
        comma();
        out_ += c;
        first_ = true;
    }
    void close(char c)
    {
        out_ += c;
        first_ = false;
    }
    void value(const QString& s)
    {
        comma();
        string(s);
        first_ = false;
    }
    void value(qint64 n)
    {
        comma();
        out_ += QByteArray::number(n);
        first_ = false;
    }
    void strings(const QStringList& list)
    {
        open('[');
        for (const QString& s : list)
            value(s);
        close(']');
    }
    void rows(const QVector<QStringList>& rows)
    {
        open('[');
        for (const QStringList& row : rows)
            strings(row);
        close(']');
    }
    void pairs(const QVector<RecipientPair>& pairs)
    {
        open('[');
        for (const RecipientPair& p : pairs)
            strings({p.first, p.second});
        close(']');
    }
    const QByteArray& bytes() const { return out_; }

private:
    void comma()
    {
        if (!first_)
            out_ += ',';
        first_ = false;
    }
    void string(const QString& s)
    {
        static const char hex[] = "0123456789abcdef";
        out_ += '"';
        const int start = out_.size();
        append_utf8(out_, s);
        // Most texts need no escape: only those that do are written again.
        const char* b = out_.constData() + start;
        const char* e = out_.constData() + out_.size();
        if (std::none_of(b, e, [](char ch) { return uchar(ch) < 0x20 || ch == '"' || ch == '\\'; })) {
            out_ += '"';
            return;
        }
        const QByteArray utf8(b, int(e - b));
        out_.truncate(start);
        for (const char ch : utf8) {
            const auto c = uchar(ch);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += char(c);
            } else if (c >= 0x20) {
                out_ += char(c);
            } else if (c == '\n') {
                out_ += "\\n";
            } else if (c == '\r') {
                out_ += "\\r";
            } else if (c == '\t') {
                out_ += "\\t";
            } else {
                out_ += "\\u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 15];
            }
        }
        out_ += '"';
    }

    QByteArray out_;
    bool first_ = true;
};

struct Stats {
    qint64 rows = 0;
    qint64 columns = 0;
    qint64 cells = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    QByteArray pending; // hashed in big pieces: one call a cell costs more than the hashing

    // libcrypto's SHA-256 uses the processor's SHA instructions: several times Qt's own.
    Stats()
    {
        if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void hash_pending()
    {
        if (EVP_DigestUpdate(digest.get(), pending.constData(), std::size_t(pending.size())) != 1)
            throw std::runtime_error("SHA-256 failed");
        pending.resize(0);
    }

    void add(const QStringList& row)
    {
        ++rows;
        columns = std::max<qint64>(columns, row.size());
        cells += row.size();
        for (const QString& cell : row) {
            append_utf8(pending, cell);
            pending += '\x1F';
        }
        pending += '\x1E';
        if (pending.size() >= (1 << 16))
            hash_pending();
    }
    void write(JsonOut& out)
    {
        hash_pending();
        unsigned char sum[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(digest.get(), sum, &length) != 1)
            throw std::runtime_error("SHA-256 failed");
        out.open('{');
        out.key("rows");
        out.value(rows);
        out.key("columns");
        out.value(columns);
        out.key("cells");
        out.value(cells);
        out.key("sha256");
        out.value(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sum), int(length)).toHex()));
        out.close('}');
    }
};

// The process ends once the JSON is out: freeing the strings of a big file one by one would only add to
// the time a read is measured by.
template <typename File> const File& kept(File file)
{
    return *new File(std::move(file));
}

void recipients(const QString& path, bool stats, JsonOut& out)
{
    const RecipientFile& file = kept(read_recipient_file(path));
    if (stats) {
        Stats s;
        for (const QStringList& row : file.rows)
            s.add(row);
        return s.write(out);
    }
    out.open('{');
    out.key("recipients");
    out.open('{');
    out.key("outcome");
    out.value(QStringLiteral("ok"));
    out.key("pairs_before_dedup");
    out.pairs(file.pairs);
    out.key("phone_count");
    out.value(file.phone_count);
    out.key("rows");
    out.rows(file.rows);
    out.key("total_count");
    out.value(file.total_count);
    out.key("unique_pairs");
    out.pairs(file.unique_pairs);
    out.close('}');
    out.close('}');
}

void merge(const QString& path, bool stats, JsonOut& out)
{
    const MergeFile& file = kept(read_merge_file(path));
    if (stats) {
        Stats s;
        if (!file.titles.isEmpty())
            s.add(file.titles);
        for (const QStringList& row : file.rows)
            s.add(row);
        return s.write(out);
    }
    out.open('{');
    out.key("merge");
    out.open('{');
    if (is_csv_path(path)) {
        out.key("encoding_used");
        out.value(file.encoding_used);
    }
    out.key("outcome");
    out.value(QStringLiteral("ok"));
    out.key("reader_titles");
    out.strings(file.reader_titles);
    out.key("rows");
    out.rows(file.rows);
    out.key("titles");
    out.strings(file.titles);
    out.close('}');
    out.close('}');
}

void to_stderr(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

int usage()
{
    std::fprintf(stderr, "usage: tevano-sheet-dump --as recipients|merge [--stats] FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool stats = args.removeAll(QStringLiteral("--stats")) == 1;
    if (args.size() != 3 || args.at(0) != QLatin1String("--as") ||
        QCoreApplication::arguments().count(QStringLiteral("--stats")) > 1)
        return usage();
    const QString mode = args.at(1);
    if (mode != QLatin1String("recipients") && mode != QLatin1String("merge"))
        return usage();
    const QString path = args.at(2);
    set_sheet_trace_sink(&to_stderr); // standard output carries the JSON alone

    JsonOut out;
    QString error;
    try {
        if (mode == QLatin1String("recipients"))
            recipients(path, stats, out);
        else
            merge(path, stats, out);
    } catch (const SheetError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) {
        // With --stats the error object stands alone, as the stats object does.
        out = JsonOut();
        if (!stats) {
            out.open('{');
            out.key(mode == QLatin1String("merge") ? "merge" : "recipients");
        }
        out.open('{');
        out.key("error_message");
        out.value(error);
        out.key("outcome");
        out.value(QStringLiteral("error"));
        out.close('}');
        if (!stats)
            out.close('}');
    }
    std::fwrite(out.bytes().constData(), 1, std::size_t(out.bytes().size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}
