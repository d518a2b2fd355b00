#include "lib/sheets/csv_reader.h"

#include "lib/sheets/cell.h"
#include "lib/thread/work_stop.h"

#include <QFile>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <cstring>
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
bool decoded_bytes_outside_949(QStringView text)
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

namespace {

// The detector's statistics settle long before a large file ends; what decides is that the sample has the
// file's non-ASCII lines, so it is the head of the file plus later lines that hold such bytes. Built from
// the file's bytes as they come.
class DetectionSample {
public:
    static constexpr int limit = 1 << 20;

    explicit DetectionSample(qint64 file_size) : whole_(file_size <= limit) {}

    // False once the sample is complete.
    bool add(const char* data, int size)
    {
        if (whole_) {
            sample_.append(data, size);
            return true;
        }
        const char* end = data + size;
        if (head_) {
            const int take = int(std::min<qint64>(end - data, limit / 2 - sample_.size()));
            sample_.append(data, take);
            data += take;
            if (sample_.size() < limit / 2)
                return true;
            head_ = false;
            const int cut = sample_.lastIndexOf('\n') + 1;
            line_ = sample_.mid(cut);
            sample_.truncate(cut);
            non_ascii_ = has_non_ascii(line_.constData(), line_.size());
        }
        while (data < end) {
            if (sample_.size() >= limit)
                return false;
            const char* nl = static_cast<const char*>(std::memchr(data, '\n', std::size_t(end - data)));
            const char* stop = nl ? nl + 1 : end;
            non_ascii_ = non_ascii_ || has_non_ascii(data, int(stop - data));
            line_.append(data, int(stop - data));
            data = stop;
            if (nl)
                end_line();
        }
        return sample_.size() < limit;
    }

    QByteArray finish()
    {
        if (!whole_ && (non_ascii_ || !line_.isEmpty()) && sample_.size() < limit)
            end_line();
        return std::move(sample_);
    }

private:
    static bool has_non_ascii(const char* p, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (uchar(p[i]) >= 0x80)
                return true;
        }
        return false;
    }
    void end_line()
    {
        if (non_ascii_)
            sample_.append(line_);
        line_.clear();
        non_ascii_ = false;
    }

    bool whole_;
    bool head_ = true;
    QByteArray sample_;
    QByteArray line_; // the line under way
    bool non_ascii_ = false;
};

std::optional<DetectedEncoding> detect_sample(const QByteArray& sample)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status))
        return std::nullopt;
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

// A CSV file opened for reading, or a SheetError when it cannot be read or is beyond any real list.
void open_csv(QFile& f)
{
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("파일을 열 수 없습니다: %1").arg(f.errorString()));
    if (f.size() > max_csv_bytes)
        throw SheetError(QStringLiteral("CSV 파일이 너무 큽니다 (%1 MB).").arg(f.size() >> 20));
}

// Reads f in pieces into each(data, size) until it returns false.
template <typename Each> void read_pieces(QFile& f, Each each)
{
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        stop_point();
        const qint64 got = f.read(piece.data(), piece.size());
        if (got < 0)
            throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(f.errorString()));
        if (got == 0 || !each(piece.constData(), int(got)))
            return;
    }
}

} // namespace

std::optional<DetectedEncoding> detect_encoding(const QByteArray& bytes)
{
    if (bytes.size() <= DetectionSample::limit)
        return detect_sample(bytes);
    DetectionSample sample(bytes.size());
    sample.add(bytes.constData(), bytes.size());
    return detect_sample(sample.finish());
}

std::optional<DetectedEncoding> detect_file_encoding(const QString& path, const std::atomic<bool>* cancel)
{
    QFile f(path);
    open_csv(f);
    DetectionSample sample(f.size());
    read_pieces(f, [&](const char* data, int size) { return !(cancel && *cancel) && sample.add(data, size); });
    return detect_sample(sample.finish());
}

std::optional<QString> likely_file_encoding(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = f.read(1 << 16);
    if (std::all_of(head.begin(), head.end(), [](char c) { return uchar(c) < 0x80; }))
        return std::nullopt;
    // A cut character at the end is no failure: only what the head holds is decoded.
    CsvStream utf8(QStringLiteral("UTF-8"));
    return utf8.add(head.constData(), head.size()) ? QStringLiteral("UTF-8") : QStringLiteral("EUC-KR");
}

bool same_decoder(const QString& a, const QString& b)
{
    return icu_name(a) == icu_name(b);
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

// The rows of CSV text that comes in pieces. Each piece starts where the last one's rows stopped.
class CsvRows {
public:
    QVector<QStringList> rows;

    // Parses the rows of p[0, n) that end inside it, all of them when `last`; returns how many characters
    // they took. A row that may go on past n (one that reaches n, or ends in a CR that may be a CRLF's) is
    // left for the next piece, which parses it again from its start.
    int take(const QChar* p, int n, bool last);

private:
    int line_ = 1; // of the next row
    qint64 cells_ = 0;
    int width_ = 0; // of the last row: room for the next
};

int CsvRows::take(const QChar* p, int n, bool last)
{
    QStringList row;
    QString field;
    int line = line_;
    int row_start_line = line;
    bool quoted_row = false; // the row had a quoted field, so it is not blank even when empty
    int taken = 0;
    // A column that repeats the row above (a date, a group, a fixed text) shares its text.
    const auto same_above = [this](int column, QStringView text) -> const QString* {
        if (text.isEmpty() || rows.isEmpty())
            return nullptr;
        const QStringList& above = rows.constLast();
        return column < above.size() && QStringView(above.at(column)) == text ? &above.at(column) : nullptr;
    };

    auto end_row = [&]() {
        stop_point();
        if (row.size() == 1 && !quoted_row && blank(row.front())) {
            row.clear();
            return;
        }
        cells_ += row.size();
        if (row.size() > sheet_limits::max_columns || cells_ > sheet_limits::max_cells ||
            rows.size() >= sheet_limits::max_rows)
            throw SheetError(QStringLiteral("CSV 파일이 너무 큽니다 (%1행).").arg(row_start_line));
        width_ = row.size();
        rows.push_back(std::move(row));
        row = QStringList();
    };

    int i = 0;
    while (i < n) {
        // One field, starting at i.
        if (row.isEmpty()) {
            taken = i;
            line_ = line;
            row_start_line = line;
            quoted_row = false;
            row.reserve(width_);
        }
        int start = i;
        if (p[i] == QLatin1Char('"')) {
            quoted_row = true;
            const int quote_line = line;
            field.clear();
            ++i;
            start = i;
            for (;;) {
                if (i >= n) {
                    if (!last)
                        return taken;
                    throw SheetError(
                        QStringLiteral("CSV 파일의 %1행에서 시작한 따옴표가 닫히지 않았습니다.").arg(quote_line));
                }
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
            const QString* same = same_above(row.size(), field);
            row << (same ? *same : field);
        } else {
            while (i < n && p[i] != QLatin1Char(',') && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                ++i;
            const QStringView text(p + start, i - start);
            const QString* same = same_above(row.size(), text);
            row << (same ? *same : text.toString());
        }
        if (i >= n) {
            if (!last)
                return taken;
            end_row();
            break;
        }
        if (p[i] == QLatin1Char(',')) {
            ++i;
            if (i >= n) {
                if (!last)
                    return taken;
                row << QString();
                end_row();
            }
            continue;
        }
        // A line break.
        if (p[i] == QLatin1Char('\r') && i + 1 >= n && !last)
            return taken;
        if (p[i] == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
            ++i;
        ++i;
        ++line;
        end_row();
        // Blank lines.
        while (i < n && (p[i] == QLatin1Char('\n') || p[i] == QLatin1Char('\r'))) {
            if (p[i] == QLatin1Char('\r') && i + 1 >= n && !last)
                break; // the next piece reads it as a blank line of its own
            if (p[i] == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
            ++line;
        }
    }
    line_ = line;
    return n;
}

QVector<QStringList> parse_csv(const QString& text)
{
    CsvRows rows;
    rows.take(text.constData(), text.size(), true);
    return std::move(rows.rows);
}

QByteArray read_csv_file(const QString& path)
{
    QFile f(path);
    open_csv(f);
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(f.errorString()));
    return bytes;
}

CsvStream::CsvStream(const QString& encoding) : rows_(std::make_unique<CsvRows>())
{
    UErrorCode status = U_ZERO_ERROR;
    const QString name = icu_name(encoding);
    cp949_ = name == QLatin1String("windows-949-2000");
    converter_ = ucnv_open(name.toLatin1().constData(), &status);
    if (U_SUCCESS(status))
        ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    failed_ = U_FAILURE(status);
}

CsvStream::~CsvStream()
{
    if (converter_)
        ucnv_close(converter_);
}

bool CsvStream::decode(const char* data, int size, bool flush)
{
    const char* source = data;
    const char* const end = data + size;
    for (;;) {
        const int at = text_.size();
        // No encoding gives more UTF-16 units than bytes, but a converter may want room to spare.
        text_.resize(at + int(end - source) + 16);
        UChar* const base = reinterpret_cast<UChar*>(text_.data());
        UChar* target = base + at;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter_, &target, base + text_.size(), &source, end, nullptr, flush, &status);
        text_.truncate(int(target - base));
        if (cp949_ && decoded_bytes_outside_949(QStringView(text_).mid(at)))
            return false;
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(status))
            return false;
        if (start_ && !text_.isEmpty()) {
            start_ = false;
            if (text_.front() == QChar(0xFEFF))
                text_.remove(0, 1);
        }
        return true;
    }
}

void CsvStream::parse(bool last)
{
    if (parse_error_) {
        // Only whether the rest decodes still matters.
        text_.clear();
        return;
    }
    if (!last && text_.size() < wanted_)
        return;
    try {
        const int took = rows_->take(text_.constData(), text_.size(), last);
        text_.remove(0, took);
        // A row longer than a piece is tried again only once the text has doubled: linear time however long.
        wanted_ = took == 0 ? 2 * text_.size() : 0;
    } catch (const SheetError& e) {
        parse_error_ = e;
        text_.clear();
    }
}

bool CsvStream::add(const char* data, int size)
{
    if (failed_ || !decode(data, size, false)) {
        failed_ = true;
        return false;
    }
    parse(false);
    return true;
}

std::optional<QVector<QStringList>> CsvStream::finish()
{
    static const char none = 0;
    if (failed_ || !decode(&none, 0, true))
        return std::nullopt;
    parse(true);
    if (parse_error_)
        throw *parse_error_;
    return std::move(rows_->rows);
}

std::optional<QVector<QStringList>> read_csv_rows(const QString& path, const QString& encoding)
{
    QFile f(path);
    open_csv(f);
    CsvStream stream(encoding);
    bool decoded = true;
    read_pieces(f, [&](const char* data, int size) { return decoded = stream.add(data, size); });
    if (!decoded)
        return std::nullopt;
    return stream.finish();
}
