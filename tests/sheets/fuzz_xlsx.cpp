// libFuzzer target: any bytes as an .xlsx either fail with a SheetError or give sheets whose cells lie
// inside their extent and render.

#include "fuzz_sheet_common.h"
#include "lib/sheets/xlsx_reader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        XlsxWorkbook wb(QByteArray(reinterpret_cast<const char*>(data), int(size)));
        const int sheets = wb.sheet_names().size();
        for (int i = 0; i < sheets && i < 3; ++i)
            check_sheet(wb.read_sheet(i));
    } catch (const SheetError&) {
    }
    return 0;
}
