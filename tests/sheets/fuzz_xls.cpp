// libFuzzer target: any bytes as an .xls (a compound file holding BIFF8) either fail with a SheetError
// or give sheets whose cells lie inside their extent and render. The rows rendered straight from the
// records are those of the sheet read, or none where the sheet cannot be read or rendered.

#include "fuzz_sheet_common.h"
#include "lib/sheets/xls_reader.h"

#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), int(size));
    for (int i = 0; i < 2; ++i) {
        std::optional<Sheet> sheet;
        try {
            sheet = read_xls_sheet(file, i);
            check_sheet(*sheet);
        } catch (const SheetError&) {
        }
        // Both renderings, both extents, in one part and in parts as small as they come.
        const struct {
            CellRender render;
            bool used;
            qint64 part_bytes;
        } reads[] = {{&display_cell_text, true, xls_part_bytes},
                     {&recipient_cell_text, false, xls_part_bytes},
                     {&display_cell_text, false, 1},
                     {&recipient_cell_text, true, 64}};
        for (const auto& read : reads) {
            const std::optional<QVector<QStringList>> rows =
                read_xls_rows(file, i, read.render, read.used, read.part_bytes);
            if (!rows)
                continue;
            if (!sheet)
                std::abort();
            try {
                if (*rows != rendered_rows(*sheet, read.render, read.used))
                    std::abort();
            } catch (const SheetError&) {
                std::abort();
            }
        }
    }
    return 0;
}
