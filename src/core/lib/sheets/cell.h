#pragma once

#include <QString>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

// The cell layer shared by the .xlsx, .xls and CSV readers: what a file holds, before any rendering.

enum class CellKind : std::uint8_t {
    Empty,   // no value (also a formula without a cached result)
    Number,  // `number`
    Text,    // `text`
    Boolean, // `number` is 0 or 1
    Error,   // `text` is the error's name ("#N/A"), `number` its BIFF code (42)
};

enum class SheetSource : std::uint8_t { Xlsx, Xls, Csv };

// What the renderings need to know of a number format, worked out once per format.
struct NumberFormat {
    enum class Kind : std::uint8_t { Plain, Date, Duration };
    QString code;            // as the file has it; built-in formats by their standard code
    Kind kind = Kind::Plain; // Date covers dates, date-times and times of day
    bool thousands = false;  // the code contains ","
};

NumberFormat classify_number_format(const QString& code);
// The code of a format every workbook has without writing it down (.xlsx numFmtId, .xls ifmt).
QString builtin_number_format(int id);

struct Cell {
    double number = 0;
    QString text;
    std::uint32_t row = 0;    // from 0
    std::uint32_t column = 0; // from 0
    std::uint32_t format = 0; // index into Sheet::formats
    CellKind kind = CellKind::Empty;
    bool formula = false;
    bool iso_date = false; // an .xlsx "d" cell: a date whatever its format
};

// One sheet as read: its cells in file order (rows ascending, columns ascending within a row, as every
// writer stores them; readers sort when a file does not), the formats they point to, and the extent.
struct Sheet {
    SheetSource source = SheetSource::Xlsx;
    QString name;
    bool date1904 = false;
    std::vector<NumberFormat> formats{NumberFormat{QStringLiteral("General")}};
    std::vector<Cell> cells;
    int row_count = 0;    // last row with a value + 1 (0: no cell holds a value)
    int column_count = 0; // last column with a value + 1
    // The same counting every cell the file has, also those without a value (a styled blank cell, a BLANK
    // record, a formula without a cached result). Readers note such cells here as they go (they are not
    // kept in `cells`); finish_sheet adds the cells with a value.
    int used_row_count = 0;
    int used_column_count = 0;

    void note_valueless(std::uint32_t row, std::uint32_t column)
    {
        used_row_count = std::max(used_row_count, int(row) + 1);
        used_column_count = std::max(used_column_count, int(column) + 1);
    }
};

// A failure of reading, with the text the tabs show after "엑셀 로딩 오류 : ".
class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Limits that keep a hostile file within bounded memory and time; a real workbook stays far below them.
namespace sheet_limits {
constexpr int max_rows = 1048576; // Excel's own limits
constexpr int max_columns = 16384;
constexpr qint64 max_cells = 10'000'000;           // of the rectangle the renderings fill
constexpr qint64 max_part_bytes = qint64(1) << 30; // one inflated zip part or compound-file stream
constexpr qint64 max_text_chars = 200'000'000;     // all strings of one file together
} // namespace sheet_limits

// Puts `cells` in row and column order (a later duplicate of a position wins) and sets the extents; throws
// when the extent of the cells with a value is beyond the limits.
void finish_sheet(Sheet& sheet);
// Throws when a table of rows × columns is beyond the limits.
void check_sheet_extent(qint64 rows, qint64 columns);
