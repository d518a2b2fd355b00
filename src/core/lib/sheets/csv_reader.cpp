#include "lib/sheets/csv_reader.h"

#include "lib/sheets/cell.h"
#include "lib/thread/work_stop.h"

#include <QFile>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>

namespace {

constexpr qint64 max_csv_bytes = qint64(256) << 20;

QString icu_name(const QString& encoding)
{
    const QString e = encoding.toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (e == QLatin1String("euckr") || e == QLatin1String("cp949") || e == QLatin1String("uhc") ||
        e == QLatin1String("windows949") || e == QLatin1String("ms949"))
        return QStringLiteral("windows-949-2000");
    return encoding;
}

// ICU's table for code page 949 gives the bytes 0x80 and 0xFF, which Korean text never holds, and the
// user-defined area, whose meaning only the writer's machine knows, characters of their own (U+0080 and
// the private use area) where a strict decoder fails.
bool decoded_bytes_outside_949(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == 0x80 || (u >= 0xE000 && u <= 0xF8FF))
            return true;
    }
    return false;
}

bool blank(QStringView line)
{
    for (QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace

std::optional<DetectedEncoding> detect_encoding(const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status))
        return std::nullopt;
    // The detector's statistics settle long before a large file ends; what decides is that the sample has
    // the file's non-ASCII lines, so it is the head of the file plus later lines that hold such bytes.
    constexpr int sample_limit = 1 << 20;
    QByteArray sample;
    if (bytes.size() <= sample_limit) {
        sample = bytes;
    } else {
        sample = bytes.left(sample_limit / 2);
        int pos = sample.lastIndexOf('\n') + 1;
        sample.truncate(pos);
        while (pos < bytes.size() && sample.size() < sample_limit) {
            int end = bytes.indexOf('\n', pos);
            end = end < 0 ? bytes.size() : end + 1;
            for (int i = pos; i < end; ++i) {
                if (uchar(bytes.at(i)) >= 0x80) {
                    sample.append(bytes.constData() + pos, end - pos);
                    break;
                }
            }
            pos = end;
        }
    }
    ucsdet_setText(detector.get(), sample.constData(), sample.size(), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match)
        return std::nullopt;
    const char* name = ucsdet_getName(match, &status);
    const int32_t confidence = ucsdet_getConfidence(match, &status);
    if (U_FAILURE(status) || !name)
        return std::nullopt;
    return DetectedEncoding{QString::fromLatin1(name), confidence / 100.0};
}

std::optional<QString> decode_strict(const QByteArray& bytes, const QString& encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    const QString name = icu_name(encoding);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name.toLatin1().constData(), &status),
                                                                 &ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    QString text;
    // No encoding gives more UTF-16 units than bytes, but a converter may want room to spare.
    text.resize(bytes.size() + 16);
    const int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), text.size(),
                                    bytes.constData(), bytes.size(), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    text.truncate(n);
    if (name == QLatin1String("windows-949-2000") && decoded_bytes_outside_949(text))
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.squeeze();
    return text;
}

QVector<QStringList> parse_csv(const QString& text)
{
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    const QChar* p = text.constData();
    const int n = text.size();
    int line = 1;
    int row_start_line = 1;
    qint64 cells = 0;
    bool quoted_row = false; // the row had a quoted field, so it is not blank even when empty

    auto end_row = [&]() {
        stop_point();
        if (row.size() == 1 && !quoted_row && blank(row.front())) {
            row.clear();
            return;
        }
        cells += row.size();
        if (row.size() > sheet_limits::max_columns || cells > sheet_limits::max_cells ||
            rows.size() >= sheet_limits::max_rows)
            throw SheetError(QStringLiteral("CSV 파일이 너무 큽니다 (%1행).").arg(row_start_line));
        rows.push_back(std::move(row));
        row = QStringList();
    };

    int i = 0;
    while (i < n) {
        // One field, starting at i.
        row_start_line = row.isEmpty() ? line : row_start_line;
        if (row.isEmpty())
            quoted_row = false;
        int start = i;
        if (p[i] == QLatin1Char('"')) {
            quoted_row = true;
            const int quote_line = line;
            field.clear();
            ++i;
            start = i;
            for (;;) {
                if (i >= n)
                    throw SheetError(
                        QStringLiteral("CSV 파일의 %1행에서 시작한 따옴표가 닫히지 않았습니다.").arg(quote_line));
                const QChar c = p[i];
                if (c == QLatin1Char('"')) {
                    field.append(p + start, i - start);
                    if (i + 1 < n && p[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        start = i;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && !(i + 1 < n && p[i + 1] == QLatin1Char('\n'))))
                    ++line;
                ++i;
            }
            // Text after the closing quote belongs to the same field.
            start = i;
            while (i < n && p[i] != QLatin1Char(',') && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                ++i;
            field.append(p + start, i - start);
            row << field;
        } else {
            while (i < n && p[i] != QLatin1Char(',') && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                ++i;
            row << QString(p + start, i - start);
        }
        if (i >= n) {
            end_row();
            break;
        }
        if (p[i] == QLatin1Char(',')) {
            ++i;
            if (i >= n) {
                row << QString();
                end_row();
            }
            continue;
        }
        // A line break.
        if (p[i] == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
            ++i;
        ++i;
        ++line;
        end_row();
        // Blank lines.
        while (i < n && (p[i] == QLatin1Char('\n') || p[i] == QLatin1Char('\r'))) {
            if (p[i] == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
            ++line;
        }
    }
    return rows;
}

QByteArray read_csv_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("파일을 열 수 없습니다: %1").arg(f.errorString()));
    if (f.size() > max_csv_bytes)
        throw SheetError(QStringLiteral("CSV 파일이 너무 큽니다 (%1 MB).").arg(f.size() >> 20));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(f.errorString()));
    return bytes;
}
