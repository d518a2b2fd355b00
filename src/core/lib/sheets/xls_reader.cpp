#include "lib/sheets/xls_reader.h"

#include "lib/sheets/xls_cells.h"
#include "lib/sheets/xls_globals.h"

#include <QFile>

#include <exception>
#include <vector>

using namespace xls;

namespace {

constexpr qint64 max_xls_bytes = qint64(512) << 20;

// A LABELSST cell, given its text once the shared strings are decoded.
struct SstRef {
    quint32 cell; // in Sheet::cells
    quint32 index;
};

// The cells as they are read, into Sheet::cells.
class SheetBuilder : public TextBudget {
public:
    SheetBuilder(Sheet& sheet, std::vector<SstRef>& sst_refs) : sheet_(sheet), sst_refs_(sst_refs) {}

    void reserve(std::size_t cells) { sheet_.cells.reserve(cells); }
    void add(Cell&& cell)
    {
        if (sheet_.cells.size() >= std::size_t(sheet_limits::max_cells))
            throw SheetError(QStringLiteral(".xls 시트의 셀이 너무 많습니다."));
        sheet_.cells.push_back(std::move(cell));
    }
    void add_shared(Cell&& cell, quint32 index)
    {
        // Before add(): a number out of range is reported before a cell too many.
        sst_refs_.push_back({quint32(sheet_.cells.size()), index});
        add(std::move(cell));
    }
    // A FORMULA cell whose text follows in a STRING record.
    void add_awaiting_text(Cell&& cell)
    {
        add(std::move(cell));
        awaiting_ = sheet_.cells.size() - 1;
    }
    void give_awaited_text(QString&& text) { sheet_.cells[awaiting_].text = std::move(text); }
    void note_valueless(std::uint32_t row, std::uint32_t column) { sheet_.note_valueless(row, column); }

private:
    Sheet& sheet_;
    std::vector<SstRef>& sst_refs_;
    std::size_t awaiting_ = 0;
};

} // namespace

bool is_compound_file(const QByteArray& head)
{
    return head.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"));
}

QStringList xls_sheet_names(const QByteArray& file)
{
    const QByteArray stream = workbook_stream(file);
    QStringList names;
    for (const SheetInfo& s : worksheets(read_globals(stream, false)))
        names << s.name;
    return names;
}

Sheet read_xls_sheet(const QByteArray& file, int index)
{
    const QByteArray stream = workbook_stream(file);
    Globals g = read_sheet_globals(stream);
    Sheet sheet;
    std::vector<SstRef> sst_refs;
    const std::exception_ptr read_failure = read_beside_sst(g, [&](auto stop) {
        const std::vector<SheetInfo> sheets = worksheets(g);
        sheet = sheet_head(g, sheets, index);
        SheetBuilder builder(sheet, sst_refs);
        read_cells(stream, sheets[std::size_t(index)], g, builder, stop);
    });
    // Of several failures the one first in the file wins: the string table's (thrown above), a string
    // number out of range (noted before its cell), then the cells'.
    for (const SstRef& ref : sst_refs) {
        if (ref.index >= g.sst.size())
            damaged(QStringLiteral("공유 문자열 번호 %1이 범위를 벗어났습니다 (문자열 %2개)")
                        .arg(ref.index)
                        .arg(g.sst.size()));
        if (ref.cell < sheet.cells.size())
            sheet.cells[ref.cell].text = g.sst[ref.index];
    }
    if (read_failure)
        std::rethrow_exception(read_failure);
    finish_sheet(sheet);
    return sheet;
}

QByteArray read_xls_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("파일을 열 수 없습니다: %1").arg(f.errorString()));
    if (f.size() > max_xls_bytes)
        throw SheetError(QStringLiteral(".xls 파일이 너무 큽니다 (%1 MB).").arg(f.size() >> 20));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(f.errorString()));
    return bytes;
}

Sheet read_xls_sheet_file(const QString& path, int index)
{
    return read_xls_sheet(read_xls_file(path), index);
}
