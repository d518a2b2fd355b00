// libFuzzer target: any bytes as an .xlsx either fail with a SheetError or give sheets whose cells lie
// inside their extent and render.

#include "fuzz_sheet_common.h"
#include "lib/sheets/xlsx_part.h"
#include "lib/sheets/xlsx_reader.h"
#include "lib/sheets/xlsx_shared_strings.h"
#include "lib/sheets/xlsx_sheet_parser.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool same(const Cell& a, const Cell& b)
{
    const bool numbers =
        std::memcmp(&a.number, &b.number, sizeof a.number) == 0 || (std::isnan(a.number) && std::isnan(b.number));
    return numbers && a.text == b.text && a.row == b.row && a.column == b.column && a.format == b.format &&
           a.kind == b.kind && a.formula == b.formula && a.iso_date == b.iso_date;
}

// The plain tokenizer takes only what expat reads the same way.
void check_plain_rows(const QByteArray& xml, bool document)
{
    std::vector<Cell> plain;
    std::vector<Cell> expat;
    bool expat_ok = false;
    if (!xlsx::read_rows_both_ways(xml, document, plain, expat, expat_ok))
        return;
    if (!expat_ok || plain.size() != expat.size())
        std::abort();
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (!same(plain[i], expat[i]))
            std::abort();
    }
}

// A big shared-strings table is read in pieces as it arrives: what the pieces take, expat reads the same.
void check_strings_in_pieces(const QByteArray& xml, std::size_t chunk)
{
    std::vector<QString> pieces;
    std::vector<QString> expat;
    bool expat_ok = false;
    if (!xlsx::read_strings_both_ways(xml, chunk, pieces, expat, expat_ok))
        return;
    if (!expat_ok || pieces != expat)
        std::abort();
}

// The exact-length decoding gives what QString::fromUtf8 gives, for any bytes.
void check_utf8(const QByteArray& bytes)
{
    const QString mine = xlsx::utf8_text(bytes.constData(), std::size_t(bytes.size()));
    const QString qt = QString::fromUtf8(bytes.constData(), bytes.size());
    if (mine != qt || mine.size() != qt.size() || mine.isNull() != qt.isNull())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    check_utf8(bytes);
    if (!bytes.startsWith("PK")) {
        check_plain_rows(bytes, false);
        check_plain_rows(bytes, true);
        check_strings_in_pieces(bytes, 1 + (size > 0 ? data[0] % 64 : 0));
    }
    try {
        XlsxWorkbook wb(QByteArray(reinterpret_cast<const char*>(data), int(size)));
        const int sheets = wb.sheet_names().size();
        for (int i = 0; i < sheets && i < 3; ++i)
            check_sheet(wb.read_sheet(i));
    } catch (const SheetError&) {
    }
    return 0;
}
