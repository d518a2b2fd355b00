/*
 * Turns the XML of a worksheet part into cells or, for big parts, straight into rows of text.
 * SheetParser gathers the state of the open cell from start, text and end events and adds a Cell
 * when it closes. Parts declared larger than 8 MiB are first tried in pieces if there is more than
 * one hardware thread: the inflated stream is cut at row starts, the pieces are parsed on threads,
 * and their results are joined in document order. When that fails, read_sheet_cells starts over in
 * one piece, while read_sheet_rows returns false with no rows. The shared strings must be loaded
 * beforehand, as cells look them up by index.
 */
#include "lib/sheets/xlsx_sheet_parser.h"

#include "lib/sheets/cell_text.h"
#include "lib/sheets/xlsx_part.h"
#include "lib/sheets/xlsx_piece_cuts.h"
#include "lib/sheets/xlsx_row_texts.h"
#include "lib/sheets/xml_stream.h"
#include "lib/thread/work_stop.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

namespace xlsx {

namespace {

// "BC12" → column 54 (from 0) and row 11 (from 0); false for anything else.
bool parse_reference(const char* ref, qint64& row, qint64& column)
{
    // Letters are the digits of a base-26 number without a zero, A = 1 to Z = 26: "BC" gives 2 *
    // 26 + 3 = 55, which is column 54 from 0.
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
        // The caps of four letters and ten digits keep both numbers well inside a qint64. The
        // sheet's real limits are checked by start_cell.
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
    // Written only on success, so the caller's defaults survive a reference that is refused.
    row = r - 1;
    column = c - 1;
    return true;
}

bool parse_double(const std::string& s, double& out)
{
    // from_chars ignores the locale but takes neither leading blanks nor a plus sign, so both are
    // skipped here. It must use up all the rest: " +1.5 " gives 1.5, while "1.5x" is refused,
    // though out may be written by then. It also reads "inf" and "nan", hence the isfinite test.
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
    // The count tells how far the text matched: a date alone gives 3 and leaves the time at zero.
    // "12:30:00" stops after its first number and goes on to the time format below, where it
    // becomes 45000 / 86400, about 0.5208.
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
        // Days since 1970-01-01, with years taken to start in March so that the leap day falls at
        // their end; January and February therefore belong to the year before. 1970-01-01 itself
        // gives 4 * 146097 + 135080 - 719468 = 0.
        yy -= mm <= 2;
        const int era = (yy >= 0 ? yy : yy - 399) / 400;
        const int yoe = yy - era * 400;
        const int doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return qint64(era) * 146097 + doe - 719468;
    };
    // Serial 0 is 1904-01-01 in the 1904 system. In the other, 2024-01-05 is 45296 days after
    // 1899-12-30, and 12:30 adds about 0.5208.
    const qint64 epoch = date1904 ? days(1904, 1, 1) : days(1899, 12, 30);
    double day = double(days(y, mo, d) - epoch);
    // 1900-01-01 lies 2 days after the epoch and becomes 1; 1900-02-28 goes from 60 to 59;
    // 1900-03-01 is 61 and stays.
    if (!date1904 && day < 61 && day > 0)
        day -= 1; // the serials before March 1900 count a leap day that never was
    serial = day + (h * 3600 + mi * 60 + sec) / 86400.0;
    return true;
}

// Reads one part, or one piece of it, and appends its cells to the caller's vector. It holds that
// vector and the shared strings by reference, so both must outlive it. Row and column positions
// carry over from one cell to the next, so a parser is not to be used for a second part.
class SheetParser : public XmlStream {
public:
    SheetParser(const QString& part, std::vector<Cell>& cells, std::size_t format_count, bool date1904,
                const std::vector<QString>& shared)
        : XmlStream(part, Vocabulary::Spreadsheet), cells_(cells), shared_(shared), format_count_(format_count),
          date1904_(date1904)
    {
    }

    // A <row> without its number: its place depends on the rows before it.
    bool row_without_reference() const { return row_without_reference_; }
    qint64 text_chars() const { return chars_; }
    // The extent of the cells without a value (rows, columns counted from 1).
    std::uint32_t valueless_rows() const { return valueless_rows_; }
    std::uint32_t valueless_columns() const { return valueless_columns_; }

protected:
    void start(const char* name, const char** attrs) override
    {
        // The first letter sorts out the frequent names cheaply. A name that matches no case, such
        // as "r" inside an inline string, drops out of the switch to the string collector at the
        // end.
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
                    // atoll gives 0 for text that does not begin with a number, so the lower bound
                    // refuses that along with a real 0.
                    const long long v = std::atoll(r);
                    if (v < 1 || v > sheet_limits::max_rows) {
                        fail_whole(QStringLiteral("'%1'의 행 번호가 엑셀의 한도를 넘습니다 (%2).")
                                       .arg(part_name(), QString::fromLatin1(r)));
                        return;
                    }
                    row_ = v - 1;
                } else {
                    // row_ starts at -1, so a first row without a number becomes row 0. In a piece
                    // this count would start from the wrong place, which is why the flag makes the
                    // piece unusable.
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
        // Within an inline string the collector decides after each end tag whether text is still
        // wanted; leaving "is" turns collecting off but keeps the buffer for end_cell to take.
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
        // The value and the inline buffer are limited together, to 64 MiB, so that a single cell
        // cannot grow memory without bound before the sheet's own text limit is applied at its
        // end.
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
        // A cell without a reference goes right after the one before it: following B3 in row 3, it
        // lands on C3. A reference overrides both defaults, for this cell's row too.
        qint64 row = row_ < 0 ? 0 : row_;
        qint64 column = next_column_;
        for (int i = 0; attrs[i]; i += 2) {
            const char* a = attrs[i];
            const char* v = attrs[i + 1];
            if (a[0] == 'r' && a[1] == 0) {
                if (!parse_reference(v, row, column)) {
                    fail_whole(QStringLiteral("'%1'의 셀 주소가 올바르지 않습니다 (%2).")
                                   .arg(part_name(), QString::fromUtf8(v)));
                    return;
                }
            } else if (a[0] == 't' && a[1] == 0) {
                type_ = kind_of(v);
            } else if (a[0] == 's' && a[1] == 0) {
                style_ = std::strtoul(v, nullptr, 10);
            }
        }
        // Checked while still 64 bits wide: a ten-digit row number can pass parse_reference but
        // would wrap when narrowed to the 32-bit fields below.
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

    // Reduces the type attribute to one letter for the switch in end_cell. An unknown type counts
    // as a number, and end_cell keeps its value as text if it does not parse as one.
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

    // Builds the Cell from what start_cell and text gathered. A cell that turns out to have no
    // value is not stored; it only widens the valueless extent. Errors are stored even when their
    // text is empty.
    void end_cell()
    {
        in_cell_ = false;
        want_text = false;
        Cell cell;
        cell.row = cell_row_;
        cell.column = cell_column_;
        cell.formula = formula_;
        // A style number outside the format table falls back to format 0, so later lookups by
        // cell.format stay within the table's size.
        cell.format = style_ < format_count_ ? std::uint32_t(style_) : 0;
        switch (type_) {
        case 'n':
            if (value_.empty())
                return note_valueless();
            if (parse_double(value_, cell.number)) {
                cell.kind = CellKind::Number;
            } else {
                cell.kind = CellKind::Text;
                cell.text = utf8_text(value_.data(), value_.size());
            }
            break;
        case 's': {
            if (value_.empty())
                return note_valueless();
            unsigned long long index = 0;
            const char* const digits = value_.c_str();
            const char* end = digits;
            // Plain digits, as every writer puts them, without strtoull's call and locale.
            while (*end >= '0' && *end <= '9' && end - digits < 18)
                index = index * 10 + unsigned(*end++ - '0');
            // Reached with leading blanks, a sign or more than 18 digits, the length at which the
            // loop stops so as not to overflow. strtoull starts again from the first character and
            // saturates on overflow, so the range check below still refuses a huge number.
            if (*end != '\0') {
                char* e = nullptr;
                index = std::strtoull(digits, &e, 10);
                end = e;
            }
            if (end == digits || index >= shared_.size()) {
                fail_whole(QStringLiteral("'%1'의 공유 문자열 번호가 범위를 벗어났습니다 (%2, 문자열 %3개).")
                               .arg(part_name(), QString::fromStdString(value_), QString::number(shared_.size())));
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
                cell.text = utf8_text(value_.data(), value_.size());
            else
                return note_valueless();
            break;
        case 'f':
            // An empty result of a formula counts as no value, while an empty string without a
            // formula is kept as a text cell.
            if (value_.empty() && formula_)
                return note_valueless();
            cell.kind = CellKind::Text;
            cell.text = unescape_xstring(utf8_text(value_.data(), value_.size()));
            break;
        case 'b':
            if (value_.empty())
                return note_valueless();
            cell.kind = CellKind::Boolean;
            cell.number = (value_ == "1" || value_ == "true") ? 1 : 0;
            break;
        case 'e':
            cell.kind = CellKind::Error;
            cell.text = utf8_text(value_.data(), value_.size());
            cell.number = error_code(cell.text);
            break;
        case 'd':
            if (value_.empty())
                return note_valueless();
            if (parse_iso_datetime(value_, date1904_, cell.number)) {
                cell.kind = CellKind::Number;
                cell.iso_date = true;
            } else {
                cell.kind = CellKind::Text;
                cell.text = utf8_text(value_.data(), value_.size());
            }
            break;
        default:
            return note_valueless();
        }
        if (cell.kind == CellKind::Text) {
            // Counted per cell, so a shared string used by 1,000 cells counts 1,000 times. A piece
            // knows only its own total; collect adds the totals up and tests the limit again.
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

    void note_valueless()
    {
        // Kept as counts, not indexes: a valueless cell at D7 gives 7 rows and 4 columns, and 0
        // means there was none.
        valueless_rows_ = std::max(valueless_rows_, cell_row_ + 1);
        valueless_columns_ = std::max(valueless_columns_, cell_column_ + 1);
    }

    std::vector<Cell>& cells_;
    const std::vector<QString>& shared_;
    std::size_t format_count_;
    bool date1904_;
    bool row_without_reference_ = false;
    StringCollector strings_;
    std::string value_;
    // -1 until the first row or cell sets it.
    qint64 row_ = -1;
    qint64 next_column_ = 0;
    qint64 chars_ = 0;
    unsigned long style_ = 0;
    std::uint32_t cell_row_ = 0;
    std::uint32_t cell_column_ = 0;
    std::uint32_t valueless_rows_ = 0;
    std::uint32_t valueless_columns_ = 0;
    char type_ = 'n';
    bool in_cell_ = false;
    bool formula_ = false;
    bool has_inline_ = false;
};

// The XML of a big sheet is parsed on up to four threads: the inflated rows are cut into pieces at row
// starts, and each piece is parsed as a fragment of its own. Whatever this cannot do safely (a DTD, an encoding
// other than UTF-8, rows without their numbers, a piece that does not parse) makes the caller parse the
// part in one piece instead, which also gives the exact error.

struct PieceResult {
    std::vector<Cell> cells;
    qint64 chars = 0;
    std::uint32_t valueless_rows = 0;
    std::uint32_t valueless_columns = 0;
    bool usable = false;
    // When the job renders: the rows from first_row on, and the extent of their cells (0: none).
    QVector<QStringList> rows;
    std::uint32_t first_row = 0;
    std::uint32_t row_end = 0;
    std::uint32_t column_end = 0;
};

// One job serves all pieces, and the tasks read it by reference without a lock. Its open and close
// tags and the plain flag must therefore be set before the first launch and left alone afterwards.
struct PieceJob {
    QString part;
    QByteArray open;
    QByteArray close;
    std::size_t format_count;
    bool date1904;
    const std::vector<QString>* shared;
    bool plain = false; // the rows may go through the plain tokenizer first
    CellRender render = nullptr;
    Sheet sheet; // what the rendering reads (formats, date system), without cells
    ColumnTexts* texts = nullptr;
};

// The piece's cells as rows of text, then the cells let go; false when they are not in order or span more
// than a sheet may (the cell path then reads the part and gives the exact error).
bool render_piece(const PieceJob& job, PieceResult& r)
{
    const std::vector<Cell>& cells = r.cells;
    // row_end stays 0, which collect takes as a piece with no rows to add.
    if (cells.empty())
        return true;
    std::uint32_t columns = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The order must be strict, as lay_out_rows only ever appends: a second B2, or A2 after
        // B2, could not be put in its place.
        if (i > 0 && (cells[i].row < cells[i - 1].row ||
                      (cells[i].row == cells[i - 1].row && cells[i].column <= cells[i - 1].column)))
            return false;
        columns = std::max(columns, cells[i].column + 1);
    }
    r.first_row = cells.front().row;
    r.row_end = cells.back().row + 1;
    r.column_end = columns;
    // Limits the filled rectangle, not the cells present, because gaps become entries too. Rows
    // count from the top of the sheet: a piece ending at row 1,000,000 with 100 columns stands for
    // 100,000,000 positions.
    if (qint64(r.row_end) * columns > sheet_limits::max_cells)
        return false;
    // No stop points while laying out on a piece's thread; collect has one for each rendered piece
    // instead.
    lay_out_rows(job.sheet, cells, job.render, r.first_row, r.rows, false);
    job.texts->share(r.rows);
    r.cells = std::vector<Cell>();
    return true;
}

// Tries the bare rows with the plain tokenizer first, if the job allows it. Otherwise the rows go
// through expat between the root's start and end tags, which make them a whole document with the
// root's namespaces. Parse errors do not leave this function: they only clear usable.
PieceResult parse_piece(const PieceJob& job, QByteArray rows)
{
    PieceResult r;
    // A piece of 262,144 bytes reserves room for 6,553 cells.
    r.cells.reserve(std::size_t(rows.size()) / 40); // about one cell per 40 bytes, as for the whole part
    auto take = [&](const SheetParser& parser) {
        r.chars = parser.text_chars();
        r.valueless_rows = parser.valueless_rows();
        r.valueless_columns = parser.valueless_columns();
        r.usable = !parser.row_without_reference();
    };
    auto rendered = [&]() {
        rows = QByteArray(); // parsed: only the cells count now, and a piece's bytes are as big as its cells
        if (r.usable && job.render && !render_piece(job, r))
            r.usable = false;
        // r is captured by reference, so returning it without the move would copy all its cells
        // and rows.
        return std::move(r);
    };
    try {
        if (job.plain) {
            SheetParser parser(job.part, r.cells, job.format_count, job.date1904, *job.shared);
            if (parser.feed_plain(rows.constData(), std::size_t(rows.size()))) {
                take(parser);
                return rendered();
            }
            // The plain tokenizer may have added cells before it gave up; they would come twice if
            // kept.
            r.cells.clear();
        }
        SheetParser parser(job.part, r.cells, job.format_count, job.date1904, *job.shared);
        parser.feed(job.open.constData(), std::size_t(job.open.size()));
        parser.feed(rows.constData(), std::size_t(rows.size()));
        parser.feed(job.close.constData(), std::size_t(job.close.size()));
        parser.finish();
        take(parser);
    } catch (const std::exception&) {
        r.usable = false;
    }
    return rendered();
}

// Thrown from the stream's callback to end the inflate early once the attempt has failed; caught
// right around the stream call.
struct StopInflating {};

// The rows of the part parsed in pieces on up to four threads into `sheet` (with `render`, rendered into `out`
// instead); false when the part needs the one-piece parse. Each inflated byte is looked at a bounded number
// of times, and what is held is at most a few pieces: a part whose rows cannot be cut (one row, or a long
// run between rows) goes to the one-piece parse, which streams.
bool parse_sheet_in_pieces(const ZipArchive& zip, const QString& part, Sheet& sheet, const std::vector<QString>& shared,
                           CellRender render = nullptr, QVector<QStringList>* out = nullptr)
{
    // Small pieces on a few threads: the parse keeps up with the inflate, and little is in flight.
    constexpr int piece_bytes = 256 << 10;
    constexpr std::size_t max_running = 4;
    constexpr int max_pending = 2 << 20;
    constexpr int max_prolog = 16 << 20;
    constexpr std::size_t longest_tag_head = 16; // "<x:sheetData" and what follows, still to be completed
    // Declared before threads, as job is, because the tasks point at both: locals are destroyed in
    // reverse order, so these two go last.
    ColumnTexts texts;
    PieceJob job{part, {}, {}, sheet.formats.size(), sheet.date1904, &shared, false, render, {}, &texts};
    if (render) {
        job.sheet.source = sheet.source;
        job.sheet.name = sheet.name;
        job.sheet.date1904 = sheet.date1904;
        job.sheet.formats = sheet.formats;
    }
    std::uint32_t value_columns = 0;
    QByteArray pending;
    std::size_t scanned = 0;                // pending[0, scanned) holds no tag start still to find
    std::size_t last_row_start = not_found; // the last "<row" after position 0
    bool in_rows = false;
    bool empty = false;
    bool ok = true;
    qint64 chars = 0;
    std::vector<Cell>& cells = sheet.cells;
    PieceThreads<PieceResult> threads(max_running);
    std::deque<std::future<PieceResult>> running;
    auto collect = [&]() {
        // Takes the oldest piece, whichever finishes first, so results are joined in document
        // order. After a failure the later ones are still waited for, but their contents are
        // dropped.
        PieceResult r = running.front().get();
        running.pop_front();
        chars += r.chars;
        if (!r.usable || chars > sheet_limits::max_text_chars ||
            cells.size() + r.cells.size() > std::size_t(sheet_limits::max_cells))
            ok = false;
        if (!ok)
            return;
        if (r.valueless_rows > 0)
            sheet.note_valueless(r.valueless_rows - 1, r.valueless_columns - 1);
        if (render) {
            stop_point();
            if (r.row_end == 0)
                return;
            // Rows are cut at their starts, so a piece that begins at or before the last row of the one
            // before holds cells out of order.
            if (r.first_row < std::uint32_t(out->size())) {
                ok = false;
                return;
            }
            value_columns = std::max(value_columns, r.column_end);
            // Pieces that pass alone can be too much together: 16,000 columns near the top and a
            // single cell in row 1,000,000 would make 16,000,000,000 positions, hence the widest
            // piece so far.
            if (qint64(r.row_end) * value_columns > sheet_limits::max_cells) {
                ok = false;
                return;
            }
            out->resize(int(r.first_row));
            for (QStringList& row : r.rows)
                out->append(std::move(row));
            return;
        }
        cells.insert(cells.end(), std::make_move_iterator(r.cells.begin()), std::make_move_iterator(r.cells.end()));
    };
    auto launch = [&](QByteArray rows) {
        // With four pieces under way the inflating thread waits for the oldest, which bounds the
        // memory held by pieces in flight.
        if (running.size() >= max_running)
            collect();
        running.push_back(
            threads.submit([&job, rows = std::move(rows)]() mutable { return parse_piece(job, std::move(rows)); }));
    };
    try {
        zip.stream(part, [&](const char* data, std::size_t size) {
            if (!ok)
                throw StopInflating();
            pending.append(data, int(size));
            const char* d = pending.constData();
            const std::size_t n = std::size_t(pending.size());
            if (!in_rows) {
                const std::size_t open = find_tag(d, n, scanned, "sheetData", false);
                const int gt = open == not_found ? -1 : pending.indexOf('>', int(open));
                if (gt < 0) {
                    // If the tag has begun but its '>' is missing, the next search starts at its
                    // '<'. Otherwise the last 16 bytes are looked at again, since a tag such as
                    // "<sheetD" may be split between two runs.
                    scanned = open != not_found ? open : (n > longest_tag_head ? n - longest_tag_head : 0);
                    if (pending.size() > max_prolog)
                        ok = false;
                    return;
                }
                const QByteArray head = pending.left(int(open));
                std::tie(job.open, job.close) = root_tags(head);
                if (!plain_prolog(head) || job.open.isEmpty()) {
                    ok = false;
                    return;
                }
                job.plain = default_namespace_is_own(job.open);
                in_rows = true;
                // "<sheetData/>" has no rows and no end tag to look for: the rest of the part is
                // dropped, and the attempt still succeeds.
                empty = pending.at(gt - 1) == '/';
                pending.remove(0, gt + 1);
                scanned = 0;
            }
            if (empty) {
                pending.clear();
                return;
            }
            // The removal above shifts the bytes, so the pointer and length taken before it no
            // longer hold.
            d = pending.constData();
            const std::size_t m = std::size_t(pending.size());
            // Starts at 1 at the earliest, because after a cut pending begins with a row start,
            // and cutting there again would give an empty piece.
            const std::size_t at = find_last_tag(d, m, std::max<std::size_t>(scanned, 1), "row");
            if (at != not_found)
                last_row_start = at;
            scanned = m > longest_tag_head ? std::max(scanned, m - longest_tag_head) : scanned;
            if (pending.size() >= piece_bytes && last_row_start != not_found) {
                // The last row stays behind, as its end may not have arrived. With 300,000 bytes
                // pending and the last row start at 299,000, the piece takes 299,000 bytes, 1,000
                // remain, and scanned moves from 299,984 to 984.
                launch(pending.left(int(last_row_start)));
                pending.remove(0, int(last_row_start));
                scanned -= std::min(scanned, last_row_start);
                last_row_start = not_found;
            } else if (pending.size() > max_pending) {
                ok = false;
            }
        });
    } catch (const StopInflating&) {
    }
    if (ok && in_rows && !empty) {
        // The rest up to the closing tag is the final piece, and what follows that tag is not
        // parsed. Without a closing tag the rows may be cut short, so the one-piece parse has to
        // decide.
        const std::size_t close = find_tag(pending.constData(), std::size_t(pending.size()), 0, "sheetData", true);
        if (close == not_found)
            ok = false;
        else
            launch(pending.left(int(close)));
    }
    while (!running.empty())
        collect();
    if (render && ok && in_rows) {
        // The row and column counts come from cells with values; the used counts keep a larger
        // extent if they already hold one.
        sheet.row_count = out->size();
        sheet.column_count = int(value_columns);
        sheet.used_row_count = std::max(sheet.used_row_count, sheet.row_count);
        sheet.used_column_count = std::max(sheet.used_column_count, sheet.column_count);
    }
    return ok && in_rows;
}

} // namespace

bool read_rows_both_ways(const QByteArray& xml, bool document, std::vector<Cell>& plain, std::vector<Cell>& expat,
                         bool& expat_ok)
{
    // Two strings, so that shared indexes 0 and 1 resolve and higher ones take the error path.
    // Both parsers get the same strings and format count, which keeps their results comparable.
    static const std::vector<QString> shared{QStringLiteral("a"), QStringLiteral("b")};
    const QString part = QStringLiteral("rows");
    bool took = false;
    {
        SheetParser parser(part, plain, 8, false, shared);
        took = document ? parser.feed_plain_document(xml.constData(), std::size_t(xml.size()))
                        : parser.feed_plain(xml.constData(), std::size_t(xml.size()));
    }
    expat_ok = true;
    try {
        SheetParser parser(part, expat, 8, false, shared);
        // expat needs a single root element, so bare rows are wrapped in one; the plain tokenizer
        // takes them as they are.
        if (!document)
            parser.feed("<rows>", 6);
        parser.feed(xml.constData(), std::size_t(xml.size()));
        if (!document)
            parser.feed("</rows>", 7);
        parser.finish();
    } catch (const SheetError&) {
        expat_ok = false;
    }
    return took;
}

bool read_sheet_rows(const ZipArchive& zip, const QString& part, Sheet& sheet, const std::vector<QString>& shared,
                     CellRender render, QVector<QStringList>& rows)
{
    rows.clear();
    if (zip.declared_size(part) > (qint64(8) << 20) && std::thread::hardware_concurrency() > 1 &&
        parse_sheet_in_pieces(zip, part, sheet, shared, render, &rows))
        return true;
    // A failed attempt may have filled some rows already; the caller gets none of them and must
    // read the cells instead.
    rows = QVector<QStringList>();
    return false;
}

void read_sheet_cells(const ZipArchive& zip, const QString& part, Sheet& sheet, const std::vector<QString>& shared)
{
    const qint64 declared = zip.declared_size(part);
    // About one cell per 40 bytes of sheet XML; only address space until the cells arrive.
    sheet.cells.reserve(std::size_t(std::min<qint64>(declared / 40, 2'000'000)));
    if (declared > (qint64(8) << 20) && std::thread::hardware_concurrency() > 1 &&
        parse_sheet_in_pieces(zip, part, sheet, shared))
        return;
    // Every attempt appends to the same sheet, so the leftovers of a failed one, in pieces or
    // plain, must go before the next begins. Otherwise cells would appear twice and the used
    // extent could be too large.
    auto restart = [&]() {
        sheet.cells.clear();
        sheet.used_row_count = 0;
        sheet.used_column_count = 0;
    };
    auto take_extent = [&](const SheetParser& parser) {
        if (parser.valueless_rows() > 0)
            sheet.note_valueless(parser.valueless_rows() - 1, parser.valueless_columns() - 1);
    };
    restart();
    // A smaller part in memory through the plain tokenizer; what it does not take, and every error, through
    // expat, streaming.
    constexpr qint64 max_plain = qint64(16) << 20;
    if (declared <= max_plain) {
        try {
            const QByteArray xml = zip.read(part, max_plain);
            SheetParser parser(part, sheet.cells, sheet.formats.size(), sheet.date1904, shared);
            if (parser.feed_plain_document(xml.constData(), std::size_t(xml.size()))) {
                // Taken only after a complete parse, so a plain attempt that fails halfway leaves
                // no extent behind.
                take_extent(parser);
                return;
            }
        } catch (const SheetError&) {
        }
        restart();
    }
    // The last resort: an error raised from here on reaches the caller, unlike those of the
    // attempts before.
    SheetParser parser(part, sheet.cells, sheet.formats.size(), sheet.date1904, shared);
    parse_part(zip, part, parser);
    take_extent(parser);
}

} // namespace xlsx
