#include "lib/sheets/xlsx_shared_strings.h"

#include "lib/sheets/cell.h"
#include "lib/sheets/xlsx_part.h"
#include "lib/sheets/xml_stream.h"

#include <algorithm>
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

// A big table (Excel writes one string per distinct text of the workbook) is parsed on a few threads, cut
// at item starts: the part's shell (declaration, root start and end tags) must take the plain tokenizer
// as a document, and every piece as a run of whole items. False at anything else; the caller then reads
// the part in one piece, which gives the exact result or error.
bool read_in_pieces(const QString& part, const QByteArray& xml, std::vector<QString>& out)
{
    const std::string_view all(xml.constData(), std::size_t(xml.size()));
    std::size_t root = all.find('<');
    while (root != std::string_view::npos && root + 1 < all.size() && (all[root + 1] == '?' || all[root + 1] == '!'))
        root = all.find('<', root + 1);
    const std::size_t body = root == std::string_view::npos ? root : all.find('>', root);
    const std::size_t close = all.rfind("</");
    if (body == std::string_view::npos || close == std::string_view::npos || close <= body || all[body - 1] == '/')
        return false;
    {
        std::vector<QString> none;
        SharedStringsParser shell(part, none);
        const QByteArray text = xml.left(int(body + 1)) + xml.mid(int(close));
        if (!shell.feed_plain_document(text.constData(), std::size_t(text.size())))
            return false;
    }
    auto item_at = [&](std::size_t i) {
        return i + 3 < close && (all[i + 3] == '>' || all[i + 3] == ' ' || all[i + 3] == '/' || all[i + 3] == '\t' ||
                                 all[i + 3] == '\n' || all[i + 3] == '\r');
    };
    constexpr int pieces = 4;
    std::vector<std::size_t> cuts{body + 1};
    for (int k = 1; k < pieces; ++k) {
        std::size_t at = std::max(cuts.back() + 1, body + 1 + (close - body - 1) * std::size_t(k) / pieces);
        while ((at = all.find("<si", at)) != std::string_view::npos && at < close && !item_at(at))
            ++at;
        if (at == std::string_view::npos || at >= close)
            break;
        cuts.push_back(at);
    }
    cuts.push_back(close);
    struct Piece {
        std::vector<QString> strings;
        qint64 chars = 0;
        bool ok = false;
    };
    auto parse = [&](std::size_t from, std::size_t to) {
        Piece p;
        SharedStringsParser parser(part, p.strings);
        p.ok = parser.feed_plain(all.data() + from, to - from);
        p.chars = parser.chars();
        return p;
    };
    std::vector<std::future<Piece>> running;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        running.push_back(std::async(std::launch::async, parse, cuts[k], cuts[k + 1]));
    std::vector<Piece> done;
    for (auto& f : running)
        done.push_back(f.get());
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

std::vector<QString> read_shared_strings(const ZipArchive& zip, const QString& part)
{
    std::vector<QString> strings;
    // Most parts take the plain tokenizer, from the part in memory; the rest, and every error, go
    // through expat, streaming.
    constexpr qint64 max_plain = qint64(64) << 20;
    if (zip.declared_size(part) <= max_plain) {
        try {
            const QByteArray xml = zip.read(part, max_plain);
            if (xml.size() > (2 << 20) && std::thread::hardware_concurrency() > 1 && read_in_pieces(part, xml, strings))
                return strings;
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
