#pragma once

#include "lib/sheets/cell.h"
#include "lib/sheets/xlsx_sheet_parser.h"
#include "lib/sheets/zip_archive.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

// An opened .xlsx workbook: its sheets in workbook order, shared strings and styles. Reading a sheet
// streams its XML; nothing of it is kept beyond the cells. Use on one thread at a time.
class XlsxWorkbook {
public:
    // Opens the file. Every drawing a worksheet refers to must be in the archive; a missing one throws a
    // SheetError whose text names the missing part ("xl/drawings/...").
    explicit XlsxWorkbook(const QString& path);
    // The same over an archive in memory.
    explicit XlsxWorkbook(QByteArray bytes);

    QStringList sheet_names() const;
    bool date1904() const { return date1904_; }

    // Sheet by position in the workbook's order (0 is the first worksheet) or by name.
    Sheet read_sheet(int index) const;
    Sheet read_sheet(const QString& name) const;

    // The sheet as a rectangle of texts, each cell through `render`: the extent of every cell the file has
    // with `used` (Sheet::used_row_count), else of the cells with a value. The same as rendering the
    // cells of read_sheet into that rectangle, and the same errors, but a big sheet is rendered as it is
    // parsed, so that its cells and its texts are never held together.
    QVector<QStringList> read_rows(int index, xlsx::CellRender render, bool used) const;
    QVector<QStringList> read_rows(const QString& name, xlsx::CellRender render, bool used) const;

private:
    struct SheetEntry {
        QString name;
        QString part;
    };

    void open();
    Sheet read_part(const SheetEntry& entry) const;
    Sheet empty_sheet(const SheetEntry& entry) const;
    QVector<QStringList> read_part_rows(const SheetEntry& entry, xlsx::CellRender render, bool used) const;
    const SheetEntry& entry(int index) const;
    const SheetEntry& entry(const QString& name) const;

    std::unique_ptr<ZipArchive> zip_;
    std::vector<SheetEntry> sheets_;
    std::vector<NumberFormat> formats_; // by cellXfs index
    std::vector<QString> shared_strings_;
    bool date1904_ = false;
};

// Opens a workbook as XlsxWorkbook(path) does; when that fails only because drawing parts are missing,
// opens a copy without drawings instead (made in a fresh "tevano_excel_" temporary folder that is removed
// afterwards, whatever happens). Other failures pass on unchanged.
std::unique_ptr<XlsxWorkbook> load_workbook_safe(const QString& path);
