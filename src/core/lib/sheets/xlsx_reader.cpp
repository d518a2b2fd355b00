#include "lib/sheets/xlsx_reader.h"

#include "lib/sheets/cell_text.h"
#include "lib/sheets/xml_stream.h"

#include <QHash>

#include <charconv>
#include <cstring>
#include <deque>
#include <future>
#include <thread>
#include <cmath>
#include <map>
#include <string>

namespace {

constexpr qint64 max_small_part = qint64(64) << 20; // workbook, relationships

struct Relationship {
    QString id;
    QString type;
    QString target; // resolved to an archive path; "" for an external target
};

// "xl/worksheets/sheet1.xml" beside "xl/workbook.xml", an absolute "/xl/..." as it stands.
QString resolve_target(const QString& source_part, const QString& target)
{
    QString path;
    if (target.startsWith(QLatin1Char('/'))) {
        path = target.mid(1);
    } else {
        const int slash = source_part.lastIndexOf(QLatin1Char('/'));
        path = (slash >= 0 ? source_part.left(slash + 1) : QString()) + target;
    }
    QStringList out;
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << piece;
    }
    return out.join(QLatin1Char('/'));
}

QString rels_part_of(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

class RelsParser : public XmlStream {
public:
    RelsParser(const QString& rels_part, const QString& source_part) : XmlStream(rels_part), source_(source_part) {}
    std::vector<Relationship> rels;

protected:
    void start(const char* name, const char** attrs) override
    {
        if (!is(name, "Relationship"))
            return;
        Relationship r;
        r.id = QString::fromUtf8(attribute(attrs, "Id"));
        r.type = QString::fromUtf8(attribute(attrs, "Type"));
        const char* mode = attribute(attrs, "TargetMode");
        const char* target = attribute(attrs, "Target");
        if (target && !(mode && is(mode, "External")))
            r.target = resolve_target(source_, QString::fromUtf8(target));
        rels.push_back(std::move(r));
    }
    void end(const char*) override {}
    void text(const char*, int) override {}

private:
    QString source_;
};

std::vector<Relationship> read_rels(const ZipArchive& zip, const QString& source_part)
{
    const QString part = zip.find(rels_part_of(source_part));
    if (part.isEmpty())
        return {};
    RelsParser parser(part, source_part);
    const QByteArray xml = zip.read(part, max_small_part);
    parser.feed(xml.constData(), std::size_t(xml.size()));
    parser.finish();
    return std::move(parser.rels);
}

bool type_is(const Relationship& r, const char* suffix)
{
    return r.type.endsWith(QLatin1Char('/') + QLatin1String(suffix));
}

class WorkbookParser : public XmlStream {
public:
    using XmlStream::XmlStream;
    struct Entry {
        QString name;
        QString rel_id;
    };
    std::vector<Entry> sheets;
    bool date1904 = false;

protected:
    void start(const char* name, const char** attrs) override
    {
        if (is(name, "sheet")) {
            const char* n = attribute(attrs, "name");
            const char* id = attribute(attrs, "id");
            sheets.push_back({QString::fromUtf8(n ? n : ""), QString::fromUtf8(id ? id : "")});
        } else if (is(name, "workbookPr")) {
            const char* v = attribute(attrs, "date1904");
            date1904 = v && (is(v, "1") || is(v, "true"));
        }
    }
    void end(const char*) override {}
    void text(const char*, int) override {}
};

// The writer's escape of characters XML cannot carry: "_x000D_" is a carriage return.
QString unescape_xstring(QString s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        if (s.at(i) == QLatin1Char('_') && i + 6 < n && s.at(i + 1) == QLatin1Char('x') &&
            s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(ushort(code));
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// Collects <t> texts of a string item (<si> or <is>), runs joined, phonetic runs (<rPh>) left out.
struct StringCollector {
    std::string buffer;
    int phonetic_depth = 0;
    bool in_item = false;
    bool in_t = false;

    // Returns whether the parser wants text now.
    bool start(const char* name)
    {
        if (std::strcmp(name, "rPh") == 0)
            ++phonetic_depth;
        else if (std::strcmp(name, "t") == 0 && in_item && phonetic_depth == 0)
            in_t = true;
        return in_t;
    }
    void end(const char* name)
    {
        if (std::strcmp(name, "rPh") == 0 && phonetic_depth > 0)
            --phonetic_depth;
        else if (std::strcmp(name, "t") == 0)
            in_t = false;
    }
    QString take()
    {
        QString s = unescape_xstring(QString::fromUtf8(buffer.data(), int(buffer.size())));
        buffer.clear();
        return s;
    }
};

class SharedStringsParser : public XmlStream {
public:
    explicit SharedStringsParser(const QString& part, std::vector<QString>& out) : XmlStream(part), out_(out) {}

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
    std::vector<QString>& out_;
    StringCollector c_;
    qint64 chars_ = 0;
};

class StylesParser : public XmlStream {
public:
    using XmlStream::XmlStream;
    std::map<int, QString> custom;
    std::vector<int> xf_formats;

protected:
    void start(const char* name, const char** attrs) override
    {
        if (is(name, "numFmt")) {
            const char* id = attribute(attrs, "numFmtId");
            const char* code = attribute(attrs, "formatCode");
            if (id && code && custom.size() < 65536)
                custom[std::atoi(id)] = QString::fromUtf8(code);
        } else if (is(name, "cellXfs")) {
            in_cell_xfs_ = true;
        } else if (is(name, "xf") && in_cell_xfs_) {
            if (xf_formats.size() >= 1u << 20) {
                fail(QStringLiteral("'%1'의 서식이 너무 많습니다."));
                return;
            }
            const char* id = attribute(attrs, "numFmtId");
            xf_formats.push_back(id ? std::atoi(id) : 0);
        }
    }
    void end(const char* name) override
    {
        if (is(name, "cellXfs"))
            in_cell_xfs_ = false;
    }
    void text(const char*, int) override {}

private:
    bool in_cell_xfs_ = false;
};

// "BC12" → column 54 (from 0) and row 11 (from 0); false for anything else.
bool parse_reference(const char* ref, qint64& row, qint64& column)
{
    qint64 c = 0;
    int letters = 0;
    const char* p = ref;
    for (; *p; ++p) {
        const char ch = *p;
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + (ch - 'a' + 1);
        else
            break;
        if (++letters > 4)
            return false;
    }
    if (letters == 0)
        return false;
    qint64 r = 0;
    int digits = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9' || ++digits > 10)
            return false;
        r = r * 10 + (*p - '0');
    }
    if (digits == 0 || r == 0)
        return false;
    row = r - 1;
    column = c - 1;
    return true;
}

bool parse_double(const std::string& s, double& out)
{
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r'))
        ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n' || e[-1] == '\r'))
        --e;
    if (b < e && *b == '+')
        ++b;
    const auto res = std::from_chars(b, e, out);
    return res.ec == std::errc() && res.ptr == e && std::isfinite(out);
}

// "2024-01-05T12:30:00" (an ISO 8601 "d" cell) as a 1900-system serial.
bool parse_iso_datetime(const std::string& s, bool date1904, double& serial)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0;
    const int n = std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &sec);
    if (n < 3 || mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1 || y > 9999) {
        // A time alone: "12:30:00".
        if (std::sscanf(s.c_str(), "%d:%d:%lf", &h, &mi, &sec) == 3 && h >= 0 && h < 24) {
            serial = (h * 3600 + mi * 60 + sec) / 86400.0;
            return true;
        }
        return false;
    }
    auto days = [](int yy, int mm, int dd) {
        yy -= mm <= 2;
        const int era = (yy >= 0 ? yy : yy - 399) / 400;
        const int yoe = yy - era * 400;
        const int doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return qint64(era) * 146097 + doe - 719468;
    };
    const qint64 epoch = date1904 ? days(1904, 1, 1) : days(1899, 12, 30);
    double day = double(days(y, mo, d) - epoch);
    if (!date1904 && day < 61 && day > 0)
        day -= 1; // the serials before March 1900 count a leap day that never was
    serial = day + (h * 3600 + mi * 60 + sec) / 86400.0;
    return true;
}

class SheetParser : public XmlStream {
public:
    SheetParser(const QString& part, std::vector<Cell>& cells, std::size_t format_count, bool date1904,
                const std::vector<QString>& shared)
        : XmlStream(part), cells_(cells), shared_(shared), format_count_(format_count), date1904_(date1904)
    {
    }

    // A <row> without its number: its place depends on the rows before it.
    bool row_without_reference() const { return row_without_reference_; }
    qint64 text_chars() const { return chars_; }

protected:
    void start(const char* name, const char** attrs) override
    {
        switch (name[0]) {
        case 'c':
            if (name[1] == 0) {
                start_cell(attrs);
                return;
            }
            break;
        case 'v':
            if (name[1] == 0 && in_cell_) {
                value_.clear();
                want_text = true;
                return;
            }
            break;
        case 'f':
            if (name[1] == 0 && in_cell_) {
                formula_ = true;
                return;
            }
            break;
        case 'r':
            if (is(name, "row")) {
                const char* r = attribute(attrs, "r");
                if (r) {
                    const long long v = std::atoll(r);
                    if (v < 1 || v > sheet_limits::max_rows) {
                        fail(QStringLiteral("'%1'의 행 번호가 엑셀의 한도를 넘습니다 (%2).")
                                 .arg(QString::fromLatin1(r)));
                        return;
                    }
                    row_ = v - 1;
                } else {
                    ++row_;
                    row_without_reference_ = true;
                }
                next_column_ = 0;
                return;
            }
            break;
        case 'i':
            if (is(name, "is") && in_cell_) {
                strings_.in_item = true;
                strings_.buffer.clear();
                has_inline_ = true;
                return;
            }
            break;
        default:
            break;
        }
        if (strings_.in_item)
            want_text = strings_.start(name);
    }

    void end(const char* name) override
    {
        if (name[0] == 'c' && name[1] == 0) {
            end_cell();
            return;
        }
        if (name[0] == 'v' && name[1] == 0) {
            want_text = false;
            return;
        }
        if (strings_.in_item) {
            if (is(name, "is")) {
                strings_.in_item = false;
                want_text = false;
                return;
            }
            strings_.end(name);
            want_text = strings_.in_t;
        }
    }

    void text(const char* data, int size) override
    {
        if (strings_.in_item)
            strings_.buffer.append(data, std::size_t(size));
        else
            value_.append(data, std::size_t(size));
        if (value_.size() + strings_.buffer.size() > (std::size_t(1) << 26))
            fail(QStringLiteral("'%1'에 지나치게 긴 셀이 있습니다."));
    }

private:
    void start_cell(const char** attrs)
    {
        in_cell_ = true;
        formula_ = false;
        has_inline_ = false;
        value_.clear();
        type_ = 'n';
        style_ = 0;
        qint64 row = row_ < 0 ? 0 : row_;
        qint64 column = next_column_;
        for (int i = 0; attrs[i]; i += 2) {
            const char* a = attrs[i];
            const char* v = attrs[i + 1];
            if (a[0] == 'r' && a[1] == 0) {
                if (!parse_reference(v, row, column)) {
                    fail(QStringLiteral("'%1'의 셀 주소가 올바르지 않습니다 (%2).").arg(QString::fromUtf8(v)));
                    return;
                }
            } else if (a[0] == 't' && a[1] == 0) {
                type_ = kind_of(v);
            } else if (a[0] == 's' && a[1] == 0) {
                style_ = std::strtoul(v, nullptr, 10);
            }
        }
        if (row >= sheet_limits::max_rows || column >= sheet_limits::max_columns) {
            fail(QStringLiteral("'%1'의 셀 위치가 엑셀의 한도를 넘습니다."));
            return;
        }
        if (row_ < 0)
            row_ = row;
        cell_row_ = std::uint32_t(row);
        cell_column_ = std::uint32_t(column);
        next_column_ = column + 1;
    }

    static char kind_of(const char* t)
    {
        if (is(t, "s"))
            return 's';
        if (is(t, "str"))
            return 'f';
        if (is(t, "inlineStr"))
            return 'i';
        if (is(t, "b"))
            return 'b';
        if (is(t, "e"))
            return 'e';
        if (is(t, "d"))
            return 'd';
        return 'n';
    }

    void end_cell()
    {
        in_cell_ = false;
        want_text = false;
        Cell cell;
        cell.row = cell_row_;
        cell.column = cell_column_;
        cell.formula = formula_;
        cell.format = style_ < format_count_ ? std::uint32_t(style_) : 0;
        switch (type_) {
        case 'n':
            if (value_.empty())
                return;
            if (parse_double(value_, cell.number)) {
                cell.kind = CellKind::Number;
            } else {
                cell.kind = CellKind::Text;
                cell.text = QString::fromUtf8(value_.data(), int(value_.size()));
            }
            break;
        case 's': {
            if (value_.empty())
                return;
            char* end = nullptr;
            const unsigned long long index = std::strtoull(value_.c_str(), &end, 10);
            if (end == value_.c_str() || index >= shared_.size()) {
                fail(QStringLiteral("'%1'의 공유 문자열 번호가 범위를 벗어났습니다 (%2, 문자열 %3개).")
                         .arg(QString::fromStdString(value_))
                         .arg(shared_.size()));
                return;
            }
            cell.kind = CellKind::Text;
            cell.text = shared_[index];
            break;
        }
        case 'i':
            cell.kind = CellKind::Text;
            if (has_inline_)
                cell.text = strings_.take();
            else if (!value_.empty())
                cell.text = QString::fromUtf8(value_.data(), int(value_.size()));
            else
                return;
            break;
        case 'f':
            if (value_.empty() && formula_)
                return;
            cell.kind = CellKind::Text;
            cell.text = unescape_xstring(QString::fromUtf8(value_.data(), int(value_.size())));
            break;
        case 'b':
            if (value_.empty())
                return;
            cell.kind = CellKind::Boolean;
            cell.number = (value_ == "1" || value_ == "true") ? 1 : 0;
            break;
        case 'e':
            cell.kind = CellKind::Error;
            cell.text = QString::fromUtf8(value_.data(), int(value_.size()));
            cell.number = error_code(cell.text);
            break;
        case 'd':
            if (value_.empty())
                return;
            if (parse_iso_datetime(value_, date1904_, cell.number)) {
                cell.kind = CellKind::Number;
                cell.iso_date = true;
            } else {
                cell.kind = CellKind::Text;
                cell.text = QString::fromUtf8(value_.data(), int(value_.size()));
            }
            break;
        default:
            return;
        }
        if (cell.kind == CellKind::Text) {
            chars_ += cell.text.size();
            if (chars_ > sheet_limits::max_text_chars) {
                fail(QStringLiteral("'%1'의 문자열이 너무 많습니다."));
                return;
            }
        }
        if (cells_.size() >= std::size_t(sheet_limits::max_cells)) {
            fail(QStringLiteral("'%1'의 셀이 너무 많습니다."));
            return;
        }
        cells_.push_back(std::move(cell));
    }

    std::vector<Cell>& cells_;
    const std::vector<QString>& shared_;
    std::size_t format_count_;
    bool date1904_;
    bool row_without_reference_ = false;
    StringCollector strings_;
    std::string value_;
    qint64 row_ = -1;
    qint64 next_column_ = 0;
    qint64 chars_ = 0;
    unsigned long style_ = 0;
    std::uint32_t cell_row_ = 0;
    std::uint32_t cell_column_ = 0;
    char type_ = 'n';
    bool in_cell_ = false;
    bool formula_ = false;
    bool has_inline_ = false;
};

// The XML of a big sheet is parsed on two threads: the inflated rows are cut into pieces at row starts,
// and each piece is parsed as a fragment of its own. Whatever this cannot do safely (a DTD, an encoding
// other than UTF-8, rows without their numbers, a piece that does not parse) makes the caller parse the
// part in one piece instead, which also gives the exact error.

bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

// Whether a start tag (with `closing` an end tag) of the local name `local` begins at d[lt] == '<'.
bool tag_at(const char* d, std::size_t n, std::size_t lt, const char* local, bool closing)
{
    std::size_t i = lt + 1;
    if (closing) {
        if (i >= n || d[i] != '/')
            return false;
        ++i;
    }
    const std::size_t begin = i;
    while (i < n && name_char(d[i]))
        ++i;
    if (i >= n)
        return false;
    std::size_t name_begin = begin;
    for (std::size_t k = begin; k < i; ++k) {
        if (d[k] == ':')
            name_begin = k + 1;
    }
    const std::size_t len = std::strlen(local);
    if (i - name_begin != len || std::memcmp(d + name_begin, local, len) != 0)
        return false;
    const char next = d[i];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
}

constexpr std::size_t not_found = std::size_t(-1);

std::size_t find_tag(const QByteArray& b, const char* local, bool closing)
{
    const char* d = b.constData();
    const std::size_t n = std::size_t(b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (d[i] == '<' && tag_at(d, n, i, local, closing))
            return i;
    }
    return not_found;
}

std::size_t last_row_start(const QByteArray& b)
{
    const char* d = b.constData();
    const std::size_t n = std::size_t(b.size());
    for (std::size_t i = n; i-- > 1;) {
        if (d[i] == '<' && tag_at(d, n, i, "row", false))
            return i;
    }
    return not_found;
}

// The prolog before <sheetData> allows cutting: no DTD, UTF-8.
bool plain_prolog(const QByteArray& head)
{
    if (head.contains("<!DOCTYPE") || head.contains("<!ENTITY") || head.startsWith("\xFF\xFE") ||
        head.startsWith("\xFE\xFF"))
        return false;
    const int decl_end = head.startsWith("<?xml") || head.startsWith("\xEF\xBB\xBF<?xml") ? head.indexOf("?>") : -1;
    if (decl_end < 0)
        return true;
    const QByteArray decl = head.left(decl_end).toLower();
    const int enc = decl.indexOf("encoding");
    return enc < 0 || decl.indexOf("utf-8", enc) > 0;
}

struct PieceResult {
    std::vector<Cell> cells;
    qint64 chars = 0;
    bool usable = false;
};

PieceResult parse_piece(const QString& part, const QByteArray& rows, std::size_t format_count, bool date1904,
                        const std::vector<QString>* shared)
{
    PieceResult r;
    try {
        SheetParser parser(part, r.cells, format_count, date1904, *shared);
        parser.feed("<rows>", 6);
        parser.feed(rows.constData(), std::size_t(rows.size()));
        parser.feed("</rows>", 7);
        parser.finish();
        r.chars = parser.text_chars();
        r.usable = !parser.row_without_reference();
    } catch (const std::exception&) {
        r.usable = false;
    }
    return r;
}

struct StopInflating {};

// The rows of the part parsed in pieces on two threads into `cells`; false when the part needs the
// one-piece parse.
bool parse_sheet_in_pieces(const ZipArchive& zip, const QString& part, std::vector<Cell>& cells,
                           std::size_t format_count, bool date1904, const std::vector<QString>& shared)
{
    constexpr int piece_bytes = 2 << 20;
    constexpr int max_prolog = 16 << 20;
    QByteArray pending;
    bool in_rows = false;
    bool empty = false;
    bool ok = true;
    qint64 chars = 0;
    std::deque<std::future<PieceResult>> running;
    auto collect = [&]() {
        PieceResult r = running.front().get();
        running.pop_front();
        chars += r.chars;
        if (!r.usable || chars > sheet_limits::max_text_chars ||
            cells.size() + r.cells.size() > std::size_t(sheet_limits::max_cells))
            ok = false;
        if (!ok)
            return;
        cells.insert(cells.end(), std::make_move_iterator(r.cells.begin()), std::make_move_iterator(r.cells.end()));
    };
    auto launch = [&](QByteArray rows) {
        if (running.size() >= 2)
            collect();
        running.push_back(
            std::async(std::launch::async, &parse_piece, part, std::move(rows), format_count, date1904, &shared));
    };
    try {
        zip.stream(part, [&](const char* data, std::size_t size) {
            if (!ok)
                throw StopInflating();
            pending.append(data, int(size));
            if (!in_rows) {
                const std::size_t open = find_tag(pending, "sheetData", false);
                const int gt = open == not_found ? -1 : pending.indexOf('>', int(open));
                if (gt < 0) {
                    if (pending.size() > max_prolog)
                        ok = false;
                    return;
                }
                if (!plain_prolog(pending.left(int(open)))) {
                    ok = false;
                    return;
                }
                in_rows = true;
                empty = pending.at(gt - 1) == '/';
                pending.remove(0, gt + 1);
            }
            if (empty) {
                pending.clear();
                return;
            }
            if (pending.size() >= piece_bytes) {
                const std::size_t cut = last_row_start(pending);
                if (cut != not_found) {
                    launch(pending.left(int(cut)));
                    pending.remove(0, int(cut));
                }
            }
        });
    } catch (const StopInflating&) {
    }
    if (ok && in_rows && !empty) {
        const std::size_t close = find_tag(pending, "sheetData", true);
        if (close == not_found)
            ok = false;
        else
            launch(pending.left(int(close)));
    }
    while (!running.empty())
        collect();
    return ok && in_rows;
}

template <class Parser> void parse_part(const ZipArchive& zip, const QString& part, Parser& parser)
{
    zip.stream(part, [&](const char* data, std::size_t size) { parser.feed(data, size); });
    parser.finish();
}

} // namespace

XlsxWorkbook::XlsxWorkbook(const QString& path) : zip_(std::make_unique<ZipArchive>(path))
{
    open();
}

XlsxWorkbook::XlsxWorkbook(QByteArray bytes) : zip_(std::make_unique<ZipArchive>(std::move(bytes)))
{
    open();
}

void XlsxWorkbook::open()
{
    QString workbook_part;
    for (const Relationship& r : read_rels(*zip_, QString())) {
        if (type_is(r, "officeDocument") && !r.target.isEmpty()) {
            workbook_part = r.target;
            break;
        }
    }
    if (workbook_part.isEmpty() || !zip_->contains(workbook_part))
        workbook_part = QStringLiteral("xl/workbook.xml");
    workbook_part = zip_->find(workbook_part);
    if (workbook_part.isEmpty())
        throw SheetError(QStringLiteral("엑셀 통합 문서가 아닙니다 (xl/workbook.xml이 없습니다)."));

    WorkbookParser workbook(workbook_part);
    const QByteArray xml = zip_->read(workbook_part, max_small_part);
    workbook.feed(xml.constData(), std::size_t(xml.size()));
    workbook.finish();
    date1904_ = workbook.date1904;

    QHash<QString, QString> worksheet_by_id;
    QString styles_part;
    QString strings_part;
    for (const Relationship& r : read_rels(*zip_, workbook_part)) {
        if (r.target.isEmpty())
            continue;
        if (type_is(r, "worksheet"))
            worksheet_by_id.insert(r.id, r.target);
        else if (type_is(r, "styles"))
            styles_part = r.target;
        else if (type_is(r, "sharedStrings"))
            strings_part = r.target;
    }
    for (const WorkbookParser::Entry& e : workbook.sheets) {
        const auto it = worksheet_by_id.constFind(e.rel_id);
        if (it == worksheet_by_id.constEnd())
            continue; // a chart sheet or a dialog sheet
        const QString part = zip_->find(*it);
        if (part.isEmpty())
            throw SheetError(QStringLiteral("압축 파일에 '%1' 항목이 없습니다.").arg(*it));
        // A drawing that a worksheet names must be there, or the workbook counts as damaged.
        for (const Relationship& r : read_rels(*zip_, part)) {
            if (type_is(r, "drawing") && !r.target.isEmpty() && !zip_->contains(r.target))
                throw SheetError(QStringLiteral("압축 파일에 '%1' 항목이 없습니다.").arg(r.target));
        }
        sheets_.push_back({e.name, part});
    }
    if (sheets_.empty())
        throw SheetError(QStringLiteral("엑셀 파일에 워크시트가 없습니다."));

    if (!styles_part.isEmpty() && zip_->contains(styles_part))
        read_styles(zip_->find(styles_part));
    if (formats_.empty())
        formats_.push_back(classify_number_format(builtin_number_format(0)));
    if (!strings_part.isEmpty() && zip_->contains(strings_part))
        read_shared_strings(zip_->find(strings_part));
}

void XlsxWorkbook::read_styles(const QString& part)
{
    StylesParser styles(part);
    parse_part(*zip_, part, styles);
    formats_.reserve(styles.xf_formats.size());
    for (int id : styles.xf_formats) {
        const auto custom = styles.custom.find(id);
        formats_.push_back(
            classify_number_format(custom != styles.custom.end() ? custom->second : builtin_number_format(id)));
    }
}

void XlsxWorkbook::read_shared_strings(const QString& part)
{
    SharedStringsParser parser(part, shared_strings_);
    parse_part(*zip_, part, parser);
}

QStringList XlsxWorkbook::sheet_names() const
{
    QStringList names;
    for (const SheetEntry& e : sheets_)
        names << e.name;
    return names;
}

Sheet XlsxWorkbook::read_sheet(int index) const
{
    if (index < 0 || std::size_t(index) >= sheets_.size())
        throw SheetError(QStringLiteral("%1번째 시트가 없습니다.").arg(index + 1));
    return read_part(sheets_[std::size_t(index)]);
}

Sheet XlsxWorkbook::read_sheet(const QString& name) const
{
    for (const SheetEntry& e : sheets_) {
        if (e.name == name)
            return read_part(e);
    }
    throw SheetError(QStringLiteral("'%1' 시트가 없습니다.").arg(name));
}

Sheet XlsxWorkbook::read_part(const SheetEntry& entry) const
{
    Sheet sheet;
    sheet.source = SheetSource::Xlsx;
    sheet.name = entry.name;
    sheet.date1904 = date1904_;
    sheet.formats = formats_;
    const qint64 declared = zip_->declared_size(entry.part);
    // About one cell per 40 bytes of sheet XML; only address space until the cells arrive.
    sheet.cells.reserve(std::size_t(std::min<qint64>(declared / 40, 2'000'000)));
    if (declared > (qint64(8) << 20) && std::thread::hardware_concurrency() > 1 &&
        parse_sheet_in_pieces(*zip_, entry.part, sheet.cells, sheet.formats.size(), date1904_, shared_strings_)) {
        finish_sheet(sheet);
        return sheet;
    }
    sheet.cells.clear();
    SheetParser parser(entry.part, sheet.cells, sheet.formats.size(), date1904_, shared_strings_);
    parse_part(*zip_, entry.part, parser);
    finish_sheet(sheet);
    return sheet;
}
