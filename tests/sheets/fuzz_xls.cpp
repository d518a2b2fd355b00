// libFuzzer target: any bytes as an .xls (a compound file holding BIFF8) either fail with a SheetError
// or give sheets whose cells lie inside their extent and render.

#include "fuzz_sheet_common.h"
#include "lib/sheets/xls_reader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), int(size));
    for (int i = 0; i < 2; ++i) {
        try {
            check_sheet(read_xls_sheet(file, i));
        } catch (const SheetError&) {
        }
    }
    return 0;
}
