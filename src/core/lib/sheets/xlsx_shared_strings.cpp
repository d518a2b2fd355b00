#include "lib/sheets/xlsx_shared_strings.h"

#include "lib/sheets/cell.h"
#include "lib/sheets/xlsx_part.h"
#include "lib/sheets/xml_stream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <string_view>
#include <thread>

namespace xlsx {

namespace {

class SharedStringsParser : public XmlStream {
public:
    explicit SharedStringsParser(const QString& part, std::vector<QString>& out)
        : XmlStream(part, Vocabulary::Spreadsheet), out_(out)
    {
    }

protected:
    void start(const char* name, const char**) override
    {
        if (is(name, "si")) {
            c_.in_item = true;
            c_.buffer.clear();
            c_.phonetic_depth = 0;
            return;
        }
        want_text = c_.start(name);
    }
    void end(const char* name) override
    {
        if (is(name, "si")) {
            chars_ += qint64(c_.buffer.size());
            if (chars_ > sheet_limits::max_text_chars || out_.size() >= std::size_t(sheet_limits::max_cells)) {
                fail(QStringLiteral("'%1'의 문자열이 너무 많습니다."));
                return;
            }
            out_.push_back(c_.take());
            c_.in_item = false;
        } else {
            c_.end(name);
        }
        want_text = c_.in_t;
    }
    void text(const char* data, int size) override { c_.buffer.append(data, std::size_t(size)); }

private:
public:
    qint64 chars() const { return chars_; }

private:
    std::vector<QString>& out_;
    StringCollector c_;
    qint64 chars_ = 0;
};

struct Piece {
    std::vector<QString> strings;
    qint64 chars = 0;
    bool ok = false;
};

Piece parse_piece(const QString& part, const char* data, std::size_t size)
{
    Piece p;
    SharedStringsParser parser(part, p.strings);
    p.ok = parser.feed_plain(data, size);
    p.chars = parser.chars();
    return p;
}

struct TooBig {};

using Sink = std::function<void(const char*, std::size_t)>;

// A big table (Excel writes one string per distinct text of the workbook) is parsed on a few threads while
// it is inflated, cut at item starts as each eighth of it arrives: the part's shell (declaration, root start
// and end tags) must take the plain tokenizer as a document, and every piece as a run of whole items. False
// at anything else, with `xml` the whole part when the inflate went through; the caller then reads the part
// in one piece, which gives the exact result or error.
bool read_in_pieces(const std::function<void(const Sink&)>& inflate, const QString& part, std::size_t declared,
                    std::size_t thread_count, QByteArray& xml, std::vector<QString>& out)
{
    constexpr std::size_t max_prolog = 1 << 20;
    constexpr int pieces = 8;
    xml.resize(int(declared)); // the pieces read it as it fills: it must not move
    const char* const all = xml.constData();
    std::size_t filled = 0;
    std::size_t from = 0;                      // where the search for the next cut goes on
    std::size_t prolog_from = 0;               // and that for the root start tag
    bool whole = false;                        // the inflate went through, to exactly the declared size
    std::size_t body = std::string_view::npos; // the root start tag's '>'
    bool ok = true;
    std::vector<std::size_t> cuts;
    PieceThreads<Piece> threads(thread_count);
    std::vector<std::future<Piece>> running;
    auto item_at = [&](std::size_t i) {
        const char c = all[i + 3];
        return c == '>' || c == ' ' || c == '/' || c == '\t' || c == '\n' || c == '\r';
    };
    auto launch = [&](std::size_t to) {
        const std::size_t begin = cuts.back();
        running.push_back(
            threads.submit([&part, all, begin, to]() { return parse_piece(part, all + begin, to - begin); }));
        cuts.push_back(to);
    };
    try {
        inflate([&](const char* data, std::size_t size) {
            if (size > declared - filled)
                throw TooBig();
            std::memcpy(xml.data() + filled, data, size);
            filled += size;
            if (!ok)
                return;
            const std::string_view seen(all, filled);
            if (body == std::string_view::npos) {
                std::size_t root = seen.find('<', prolog_from);
                while (root != std::string_view::npos && root + 1 < filled &&
                       (seen[root + 1] == '?' || seen[root + 1] == '!'))
                    root = seen.find('<', root + 1);
                const std::size_t gt = root == std::string_view::npos ? root : seen.find('>', root);
                if (gt == std::string_view::npos) {
                    // The root start tag is still to come whole: looked for again from its '<' on.
                    prolog_from = root == std::string_view::npos ? filled : root;
                    ok = filled <= max_prolog;
                    return;
                }
                if (seen[gt - 1] == '/') {
                    ok = false; // an empty table
                    return;
                }
                body = gt;
                cuts.push_back(body + 1);
            }
            while (running.size() + 1 < std::size_t(pieces)) {
                const std::size_t k = running.size() + 1;
                std::size_t at = std::max({from, cuts.back() + 1, body + 1 + (declared - body - 1) * k / pieces});
                for (;;) {
                    at = seen.find("<si", at);
                    if (at == std::string_view::npos || at + 4 > filled) {
                        // The next item start is still to come: the search goes on from here, not again.
                        from = at != std::string_view::npos ? at : std::max(from, filled > 2 ? filled - 2 : 0);
                        return;
                    }
                    if (item_at(at))
                        break;
                    ++at;
                }
                launch(at);
            }
        });
        whole = filled == declared;
    } catch (const TooBig&) {
        ok = false;
    } catch (const SheetError&) {
        ok = false;
    }
    if (body == std::string_view::npos)
        ok = false; // no root start tag in the whole part
    const std::size_t close = ok && whole ? std::string_view(all, filled).rfind("</") : std::string_view::npos;
    if (close == std::string_view::npos || close <= cuts.back())
        ok = false;
    if (ok)
        launch(close);
    std::vector<Piece> done;
    for (auto& f : running)
        done.push_back(f.get());
    if (!whole)
        xml.clear();
    if (!ok)
        return false;
    {
        std::vector<QString> none;
        SharedStringsParser shell(part, none);
        const QByteArray text = xml.left(int(body + 1)) + xml.mid(int(close));
        if (!shell.feed_plain_document(text.constData(), std::size_t(text.size())))
            return false;
    }
    qint64 chars = 0;
    std::size_t count = 0;
    for (const Piece& p : done) {
        if (!p.ok)
            return false;
        chars += p.chars;
        count += p.strings.size();
    }
    if (chars > sheet_limits::max_text_chars || count > std::size_t(sheet_limits::max_cells))
        return false;
    out.reserve(count);
    for (Piece& p : done)
        out.insert(out.end(), std::make_move_iterator(p.strings.begin()), std::make_move_iterator(p.strings.end()));
    return true;
}

} // namespace

bool read_strings_both_ways(const QByteArray& xml, std::size_t chunk, std::vector<QString>& pieces,
                            std::vector<QString>& expat, bool& expat_ok)
{
    const QString part = QStringLiteral("strings");
    QByteArray filled;
    const bool took = read_in_pieces(
        [&](const Sink& sink) {
            for (int at = 0; at < xml.size(); at += int(chunk))
                sink(xml.constData() + at, std::min<std::size_t>(chunk, std::size_t(xml.size() - at)));
        },
        part, std::size_t(xml.size()), 0, filled, pieces); // the same pieces, parsed in turn
    expat_ok = true;
    try {
        SharedStringsParser parser(part, expat);
        parser.feed(xml.constData(), std::size_t(xml.size()));
        parser.finish();
    } catch (const SheetError&) {
        expat_ok = false;
    }
    return took;
}

std::vector<QString> read_shared_strings(const ZipArchive& zip, const QString& part)
{
    std::vector<QString> strings;
    // Most parts take the plain tokenizer, from the part in memory; the rest, and every error, go
    // through expat, streaming.
    constexpr qint64 max_plain = qint64(64) << 20;
    if (zip.declared_size(part) <= max_plain) {
        try {
            const qint64 declared = zip.declared_size(part);
            QByteArray xml;
            if (declared > (2 << 20) && std::thread::hardware_concurrency() > 1 &&
                read_in_pieces([&](const Sink& sink) { zip.stream(part, sink); }, part, std::size_t(declared), 4, xml,
                               strings))
                return strings;
            if (xml.isEmpty())
                xml = zip.read(part, max_plain);
            strings.clear();
            SharedStringsParser parser(part, strings);
            if (parser.feed_plain_document(xml.constData(), std::size_t(xml.size())))
                return strings;
        } catch (const SheetError&) {
        }
    }
    strings.clear();
    SharedStringsParser parser(part, strings);
    parse_part(zip, part, parser);
    return strings;
}

} // namespace xlsx
