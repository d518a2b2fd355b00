#include "lib/sheets/sheet_files.h"

#include "config/logger.h"
#include "lib/sheets/cell_text.h"
#include "lib/sheets/csv_reader.h"
#include "lib/sheets/number_texts.h"
#include "lib/sheets/xls_reader.h"
#include "lib/sheets/xlsx_reader.h"
#include "lib/thread/run_beside.h"
#include "lib/thread/work_stop.h"

#include <QFile>
#include <QHash>

#include <atomic>
#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace {

enum class WorkbookKind { Xlsx, Xls };

WorkbookKind workbook_kind(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("파일을 열 수 없습니다: %1").arg(f.errorString()));
    const QByteArray head = f.read(8);
    if (head.startsWith("PK"))
        return WorkbookKind::Xlsx;
    if (is_compound_file(head))
        return WorkbookKind::Xls;
    if (head.isEmpty())
        throw SheetError(QStringLiteral("빈 파일입니다."));
    throw SheetError(QStringLiteral("엑셀 파일 형식이 아닙니다 (.xlsx 또는 .xls로 저장한 파일을 선택해 주세요)."));
}

using Render = QString (*)(const Sheet&, const Cell&);

// Rows [first, last) of the sheet's rectangle, `column_count` wide, appended to rows. The cells come in row
// and column order, so each row is built once, left to right. `stop` is checked at every row.
template <typename Stop>
void render_rows(const Sheet& sheet, Render render, int first, int last, int column_count, QVector<QStringList>& rows,
                 Stop stop)
{
    NumberTexts numbers;
    auto cell = std::lower_bound(sheet.cells.begin(), sheet.cells.end(), first,
                                 [](const Cell& c, int row) { return int(c.row) < row; });
    const auto end = sheet.cells.end();
    for (int r = first; r < last; ++r) {
        stop();
        QStringList row;
        row.reserve(column_count);
        for (; cell != end && int(cell->row) == r; ++cell) {
            while (row.size() < int(cell->column))
                row.append(QString());
            row.append(numbers.text(sheet, *cell, render));
        }
        while (row.size() < column_count)
            row.append(QString());
        rows.append(std::move(row));
    }
}

// The sheet's rectangle from A1 to `row_count` rows and `column_count` columns, every cell rendered. A big
// sheet's second half is rendered on a thread of its own: the texts are most of a read's allocations.
QVector<QStringList> dense_rows(const Sheet& sheet, Render render, int row_count, int column_count)
{
    QVector<QStringList> rows;
    rows.reserve(row_count);
    if (sheet.cells.size() < 100'000 || std::thread::hardware_concurrency() < 2) {
        render_rows(sheet, render, 0, row_count, column_count, rows, [] { stop_point(); });
        return rows;
    }
    const int half = int(sheet.cells[sheet.cells.size() / 2].row);
    QVector<QStringList> second;
    second.reserve(row_count - half);
    run_beside(
        [&](const std::atomic<bool>& cancel) {
            render_rows(sheet, render, half, row_count, column_count, second, [&] {
                if (cancel)
                    throw WorkStopped();
            });
        },
        [&] { render_rows(sheet, render, 0, half, column_count, rows, [] { stop_point(); }); });
    for (QStringList& row : second)
        rows.append(std::move(row));
    return rows;
}

// The sheet rendered to the extent of every cell it has (`used`), else of the cells with a value.
QVector<QStringList> sheet_rows(const Sheet& sheet, Render render, bool used)
{
    if (!used)
        return dense_rows(sheet, render, sheet.row_count, sheet.column_count);
    check_sheet_extent(sheet.used_row_count, sheet.used_column_count);
    return dense_rows(sheet, render, sheet.used_row_count, sheet.used_column_count);
}

QVector<QStringList> xls_rows(const QString& path, int index, Render render, bool used)
{
    const QByteArray file = read_xls_file(path);
    if (std::optional<QVector<QStringList>> rows = read_xls_rows(file, index, render, used))
        return std::move(*rows);
    return sheet_rows(read_xls_sheet(file, index), render, used);
}

QVector<QStringList> workbook_rows(const QString& path, int index, Render render, bool used)
{
    if (workbook_kind(path) == WorkbookKind::Xls)
        return xls_rows(path, index, render, used);
    // An .xlsx sheet is rendered as it is parsed: a big one never holds its cells beside its texts.
    return load_workbook_safe(path)->read_rows(index, render, used);
}

// The merge tab shows every cell the file has, also a column of styled blanks or of formulas that were
// never calculated: `rows` are rendered to the used extent.
TextTable titled(QVector<QStringList> rows)
{
    TextTable table;
    if (rows.isEmpty())
        return table;
    table.titles = rows.takeFirst();
    for (int i = 0; i < table.titles.size(); ++i) {
        if (table.titles[i].isEmpty())
            table.titles[i] = QStringLiteral("Unnamed: %1").arg(i);
    }
    table.rows = std::move(rows);
    return table;
}

// Every row as wide as the first (shorter ones padded; a longer one is a failure), with the missing-value
// marks blanked in its first `columns` cells. One pass: a big file's cells are many.
void square_rows(QVector<QStringList>& rows, int width, int first_line, int columns = std::numeric_limits<int>::max())
{
    for (int i = 0; i < rows.size(); ++i) {
        QStringList& row = rows[i];
        if (row.size() > width)
            throw SheetError(QStringLiteral("CSV 파일의 %1번째 줄에 값이 %2개 있습니다 (첫 줄은 %3개).")
                                 .arg(i + first_line)
                                 .arg(row.size())
                                 .arg(width));
        const auto end = row.begin() + std::min(columns, int(row.size()));
        for (auto cell = row.begin(); cell != end; ++cell) {
            if (!cell->isEmpty() && is_missing_mark(*cell))
                cell->clear();
        }
        while (row.size() < width)
            row.append(QString());
    }
}

// "Unnamed: {i}" for an empty title, then the repeats told apart.
QStringList csv_titles(QStringList titles)
{
    for (int i = 0; i < titles.size(); ++i) {
        if (titles[i].isEmpty())
            titles[i] = QStringLiteral("Unnamed: %1").arg(i);
    }
    return unique_titles(std::move(titles));
}

void check_has_data(const QVector<QStringList>& rows)
{
    if (rows.isEmpty() || rows.front().isEmpty())
        throw SheetError(QStringLiteral("파일에 데이터가 없습니다."));
}

RecipientFile pair_rows(QVector<QStringList> rows)
{
    RecipientFile out;
    check_has_data(rows);
    // The same pairing as pasted lines, so a file and a paste never differ on what counts.
    RecipientBatch batch = recipients_from_rows(rows);
    out.pairs = std::move(batch.pairs);
    out.unique_pairs = std::move(batch.rows);
    out.phone_count = batch.phone_count;
    out.total_count = batch.total_count;
    out.excluded = std::move(batch.excluded);
    out.rows = std::move(rows);
    return out;
}

// The rows of a CSV file read in `likely` while the detector takes its sample on a thread of its own (both
// take about as long): what the detector names decides, and the rows or error of that read count only
// when it names the same decoding.
struct EarlyRead {
    std::optional<DetectedEncoding> detected;
    std::optional<QVector<QStringList>> rows;
    std::optional<SheetError> error;
};

EarlyRead read_while_detecting(const QString& path, const QString& likely, int kept_columns)
{
    EarlyRead out;
    run_beside([&](const std::atomic<bool>& cancel) { out.detected = detect_file_encoding(path, &cancel); },
               [&] {
                   try {
                       out.rows = read_csv_rows(path, likely, kept_columns);
                   } catch (const SheetError& e) {
                       out.error = e;
                   }
               });
    return out;
}

// The recipient list reads a row's first two cells only, the name and the number.
constexpr int kPairColumns = 2;

QString pair_cell_text(const Sheet& sheet, const Cell& cell)
{
    // The other cells keep their place, empty: the rows and their extent stay as the file has them.
    return int(cell.column) < kPairColumns ? recipient_cell_text(sheet, cell) : QString();
}

// `pairs_only`: only the cells the list reads hold their text (the others are still counted), and only
// theirs have the missing-value marks blanked.
QVector<QStringList> read_recipient_csv(const QString& path, bool pairs_only)
{
    const int kept_columns = pairs_only ? kPairColumns : all_csv_columns;
    const std::optional<QString> likely = likely_file_encoding(path);
    EarlyRead early =
        likely ? read_while_detecting(path, *likely, kept_columns) : EarlyRead{detect_file_encoding(path), {}, {}};
    const std::optional<DetectedEncoding> detected = early.detected;
    if (!detected)
        throw SheetError(QStringLiteral("CSV 파일의 인코딩을 알 수 없습니다."));
    log_info(QStringLiteral("[인코딩 감지] %1 (신뢰도: %2)").arg(detected->name).arg(detected->confidence, 0, 'f', 2));
    std::optional<QVector<QStringList>> rows;
    if (likely && same_decoder(*likely, detected->name)) {
        if (early.error)
            throw *early.error;
        rows = std::move(early.rows);
    } else {
        early = EarlyRead();
        rows = read_csv_rows(path, detected->name, kept_columns);
    }
    if (!rows) {
        log_error(QStringLiteral("엑셀 불러오기 %1 실패").arg(detected->name));
        throw SheetError(QStringLiteral("CSV 파일을 %1 인코딩으로 읽을 수 없습니다.").arg(detected->name));
    }
    if (!rows->isEmpty())
        square_rows(*rows, rows->front().size(), 1, kept_columns);
    return std::move(*rows);
}

} // namespace

QStringList unique_titles(QStringList titles)
{
    QHash<QString, int> counts;
    for (QString& title : titles) {
        int count = counts.value(title);
        while (count > 0) {
            counts[title] = count + 1;
            title = title + QLatin1Char('.') + QString::number(count);
            count = counts.value(title);
        }
        counts[title] = count + 1;
    }
    return titles;
}

bool is_csv_path(const QString& path)
{
    // Windows names files in any case: "명단.CSV" is the same CSV file to the user.
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

namespace {

// Every cell of the table, or (`pairs_only`) the cells the pairing reads.
QVector<QStringList> recipient_table(const QString& path, bool pairs_only)
{
    if (is_csv_path(path))
        return read_recipient_csv(path, pairs_only);
    // The cells go before the pairing starts: a big list need not hold both.
    return workbook_rows(path, 0, pairs_only ? &pair_cell_text : &recipient_cell_text, false);
}

} // namespace

RecipientFile read_recipient_file(const QString& path)
{
    return pair_rows(recipient_table(path, false));
}

RecipientBatch read_recipient_list(const QString& path)
{
    QVector<QStringList> rows = recipient_table(path, true);
    check_has_data(rows);
    return take_recipient_rows(std::move(rows));
}

TextTable read_excel_with_display_format(const QString& file_path, int sheet)
{
    return titled(workbook_rows(file_path, sheet, &display_cell_text, true));
}

TextTable read_xlsx_with_display_format(const QString& file_path, int sheet)
{
    return titled(load_workbook_safe(file_path)->read_rows(sheet, &display_cell_text, true));
}

TextTable read_xlsx_with_display_format(const QString& file_path, const QString& sheet_name)
{
    return titled(load_workbook_safe(file_path)->read_rows(sheet_name, &display_cell_text, true));
}

TextTable read_xls_with_display_format(const QString& file_path, int sheet_index)
{
    return titled(xls_rows(file_path, sheet_index, &display_cell_text, true));
}

MergeFile read_merge_file(const QString& path)
{
    MergeFile out;
    if (is_csv_path(path)) {
        std::optional<QVector<QStringList>> read;
        for (const char* encoding : {"utf-8", "cp949", "euc-kr"}) {
            read = read_csv_rows(path, QString::fromLatin1(encoding));
            if (read) {
                out.encoding_used = QString::fromLatin1(encoding);
                break;
            }
        }
        if (!read)
            throw SheetError(QStringLiteral("CSV 파일을 utf-8, cp949, euc-kr 어느 인코딩으로도 읽을 수 없습니다."));
        QVector<QStringList> rows = std::move(*read);
        if (rows.isEmpty())
            throw SheetError(QStringLiteral("파일에 데이터가 없습니다."));
        out.reader_titles = csv_titles(rows.takeFirst());
        square_rows(rows, out.reader_titles.size(), 2);
        out.rows = std::move(rows);
    } else {
        TextTable table = read_excel_with_display_format(path, 0);
        out.reader_titles = std::move(table.titles);
        out.rows = std::move(table.rows);
    }
    out.titles = out.reader_titles;
    for (QString& title : out.titles)
        title.replace(QLatin1String("Unnamed"), QStringLiteral("제목없음"));
    return out;
}
