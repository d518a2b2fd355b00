// libFuzzer target: any bytes as a CSV go through the detector and the strict decoders without harm;
// what decodes parses into rows or fails with a SheetError, and UTF-8 that decodes reads back the same.
// The same bytes handed to CsvStream in pieces of every size give the same rows, the same failure to
// decode, or the same error. The decoders' own tables give what ICU's converter gives. A read that keeps
// the first columns only has the full read's rows, lengths and errors, with the later cells empty. Cut after
// a line break into two parts read on their own, the bytes decode as the whole does, and where the first part
// ends at the end of a row, its error or both parts' rows are the whole's.

#include "lib/sheets/cell.h"
#include "lib/sheets/csv_reader.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstdlib>

namespace {

// The rows, "decode" or the error's message of a read.
QString outcome(const std::function<std::optional<QVector<QStringList>>()>& read)
{
    try {
        const std::optional<QVector<QStringList>> rows = read();
        if (!rows)
            return QStringLiteral("decode");
        QString out;
        for (const QStringList& row : *rows)
            out += QString::number(row.size()) + QLatin1Char(':') + row.join(QChar(0x1F)) + QChar(0x1E);
        return out;
    } catch (const SheetError& e) {
        return QStringLiteral("error ") + e.message();
    }
}

// The bytes through a CsvStream (keeping `kept_columns`) in pieces whose sizes follow from `seed`.
std::optional<QVector<QStringList>> streamed(const QByteArray& bytes, const QString& encoding, std::uint8_t seed,
                                             int kept_columns = all_csv_columns)
{
    CsvStream stream(encoding, kept_columns);
    int at = 0;
    std::uint32_t state = seed;
    while (at < bytes.size()) {
        state = state * 1103515245u + 12345u;
        const int piece = std::min(bytes.size() - at, 1 + int(state >> 16) % (seed % 2 ? 7 : 300));
        if (!stream.add(bytes.constData() + at, piece))
            return std::nullopt;
        at += piece;
    }
    return stream.finish();
}

// The bytes cut just after the first line break at or past `from` and read as two parts: the whole's outcome
// where the parts tell it, else `whole` itself (a quoted line break across the cut, an error in the second
// part, whose line only the whole knows).
QString parted(const QByteArray& bytes, const QString& encoding, int from, const QString& whole)
{
    const int cut = bytes.indexOf('\n', from) + 1;
    if (cut <= 0)
        return whole;
    CsvStream first(encoding);
    CsvStream second(encoding, all_csv_columns, false);
    const bool first_decoded = first.add(bytes.constData(), cut) && first.finish_part();
    std::optional<QVector<QStringList>> rest;
    std::optional<QString> rest_error;
    try {
        if (second.add(bytes.constData() + cut, bytes.size() - cut))
            rest = second.finish();
    } catch (const SheetError& e) {
        rest_error = e.message();
    }
    const bool second_decoded = rest || rest_error;
    if (!first_decoded || !second_decoded)
        return QStringLiteral("decode");
    if (first.parse_error())
        return QStringLiteral("error ") + first.parse_error()->message();
    if (!first.ends_row() || rest_error)
        return whole;
    QVector<QStringList> rows = std::move(first.rows_so_far());
    rows += *rest;
    return outcome([&] { return std::optional<QVector<QStringList>>(std::move(rows)); });
}

} // namespace

// Every byte and every pair of bytes, once: where random bytes rarely land (a lead byte before each
// possible trail), the tables and ICU must agree too.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = -1; trail < 256; ++trail) {
            QByteArray bytes(1, char(lead));
            if (trail >= 0)
                bytes.append(char(trail));
            for (const QString& encoding : {QStringLiteral("cp949"), QStringLiteral("euc-kr")}) {
                if (decode_strict(bytes, encoding) != decode_strict_with_icu(bytes, encoding))
                    std::abort();
            }
        }
    }
    return 0;
}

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
        if (decode_strict(bytes, encoding) != decode_strict_with_icu(bytes, encoding))
            std::abort();
        const QString whole = outcome([&]() -> std::optional<QVector<QStringList>> {
            const std::optional<QString> text = decode_strict(bytes, encoding);
            if (!text)
                return std::nullopt;
            return parse_csv(*text);
        });
        for (std::uint8_t seed : {std::uint8_t(1), std::uint8_t(2), std::uint8_t(size ? data[0] : 0)}) {
            if (outcome([&] { return streamed(bytes, encoding, seed); }) != whole)
                std::abort();
        }
        if (encoding == QLatin1String("utf-8") || encoding == QLatin1String("cp949")) {
            for (int from : {0, int(size / 2), int(size ? data[size - 1] % (size + 1) : 0)}) {
                if (parted(bytes, encoding, from, whole) != whole)
                    std::abort();
            }
        }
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
        for (int kept : {1, 2}) {
            const QString limited = outcome([&]() -> std::optional<QVector<QStringList>> {
                QVector<QStringList> rows = parse_csv(*text);
                for (QStringList& row : rows) {
                    for (int i = kept; i < row.size(); ++i)
                        row[i].clear();
                }
                return rows;
            });
            if (outcome([&]() -> std::optional<QVector<QStringList>> { return parse_csv(*text, kept); }) != limited ||
                outcome([&] { return streamed(bytes, encoding, 1, kept); }) != limited)
                std::abort();
        }
    }
    return 0;
}
