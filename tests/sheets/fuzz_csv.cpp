// libFuzzer target: any bytes as a CSV go through the detector and the strict decoders without harm;
// what decodes parses into rows or fails with a SheetError, and UTF-8 that decodes reads back the same.

#include "lib/sheets/cell.h"
#include "lib/sheets/csv_reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QStringList encodings = {QStringLiteral("utf-8"), QStringLiteral("cp949")};
    if (const std::optional<DetectedEncoding> detected = detect_encoding(bytes)) {
        if (detected->confidence < 0 || detected->confidence > 1)
            std::abort();
        encodings << detected->name;
    }
    for (const QString& encoding : encodings) {
        const std::optional<QString> text = decode_strict(bytes, encoding);
        if (!text)
            continue;
        if (encoding == QLatin1String("utf-8") &&
            text->toUtf8() != (bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes))
            std::abort();
        try {
            for (const QStringList& row : parse_csv(*text)) {
                if (row.isEmpty())
                    std::abort();
            }
        } catch (const SheetError&) {
        }
    }
    return 0;
}
