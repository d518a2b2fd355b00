#include "lib/sheets/csv_reader.h"

#include "lib/sheets/cell.h"
#include "lib/sheets/csv_file.h"
#include "lib/thread/work_stop.h"

#include <QFile>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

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

// Code page 949 as ICU reads it strictly, as tables: a lookup a character is several times faster than ICU's
// converter. They are built from ICU itself, so both fail on the same bytes; a lead byte's row only once a
// text has it, as Korean text uses few of them.

// Marks every byte sequence the converter cannot decode with U+FFFF, which no code page 949 byte gives.
void mark_undecodable(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                      UErrorCode* status)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    const UChar mark = 0xFFFF;
    ucnv_cbToUWriteUChars(args, &mark, 1, 0, status);
}

// `bytes` holds sequences of `length` bytes, each followed by '\n'; each decoded on its own: its character, -1
// where it does not decode, or nullopt when the converter reads them in a way a table cannot hold (a sequence
// that gives two characters or one outside the BMP).
std::optional<std::vector<int>> decode_each(const QByteArray& bytes, int length)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-949-2000", &status), &ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), &mark_undecodable, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> text(std::size_t(bytes.size()) * 2 + 16);
    std::vector<int32_t> offsets(text.size());
    UChar* target = text.data();
    const char* source = bytes.constData();
    ucnv_toUnicode(converter.get(), &target, text.data() + text.size(), &source, bytes.constData() + bytes.size(),
                   offsets.data(), true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    const std::size_t n = std::size_t(target - text.data());
    std::vector<int> out(std::size_t(bytes.size() / (length + 1)), -1);
    std::size_t at = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const int start = int(k) * (length + 1);
        while (at < n && offsets[at] < start)
            ++at;
        if (at >= n || offsets[at] != start)
            return std::nullopt;
        const UChar c = text[at];
        if (c == 0xFFFF)
            continue; // does not decode: what follows is the converter's recovery
        if (at + 1 >= n || offsets[at + 1] != start + length || U16_IS_SURROGATE(c))
            return std::nullopt;
        out[k] = c;
    }
    return out;
}

// A character of the tables: 0 marks "none", so no byte above ASCII may give U+0000.
std::optional<char16_t> table_entry(int c)
{
    if (c == 0)
        return std::nullopt;
    const QChar q(c < 0 ? 0 : c);
    return c < 0 || decoded_bytes_outside_949(QStringView(&q, 1)) ? char16_t(0) : char16_t(c);
}

class Cp949Tables {
public:
    static constexpr int leads = 0xFE - 0x81 + 1;

    static Cp949Tables& get()
    {
        static Cp949Tables tables;
        return tables;
    }

    bool usable() const { return usable_; }
    // The character of a byte that stands alone, 0 if none.
    char16_t single(uchar b) const { return single_[b]; }
    // The characters of a lead byte (0x81..0xFE) and each trail byte, 0 where the pair does not decode; nullptr
    // when ICU reads the row in a way the table cannot hold.
    const char16_t* row(uchar lead)
    {
        const int r = lead - 0x81;
        std::call_once(row_built_[r], [this, r] { row_ok_[r] = build_row(r); });
        return row_ok_[r] ? rows_[r] : nullptr;
    }

private:
    Cp949Tables()
    {
        QByteArray bytes;
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b)).append('\n');
        const std::optional<std::vector<int>> decoded = decode_each(bytes, 1);
        if (!decoded)
            return;
        for (int b = 0; b < 256; ++b) {
            const int c = (*decoded)[std::size_t(b)];
            const std::optional<char16_t> entry = table_entry(c);
            // ASCII stands for itself, and no lead byte stands alone.
            if ((b < 0x80 && c != b) || (b >= 0x81 && b <= 0xFE && c >= 0) || (b >= 0x80 && !entry))
                return;
            single_[b] = b < 0x80 ? char16_t(b) : *entry;
        }
        usable_ = true;
    }

    bool build_row(int r)
    {
        QByteArray bytes(256 * 3, '\n');
        for (int trail = 0; trail < 256; ++trail) {
            bytes[trail * 3] = char(0x81 + r);
            bytes[trail * 3 + 1] = char(trail);
        }
        const std::optional<std::vector<int>> decoded = decode_each(bytes, 2);
        if (!decoded)
            return false;
        for (int trail = 0; trail < 256; ++trail) {
            const std::optional<char16_t> entry = table_entry((*decoded)[std::size_t(trail)]);
            if (!entry)
                return false;
            rows_[r][trail] = *entry;
        }
        return true;
    }

    bool usable_ = false;
    char16_t single_[256] = {};
    std::once_flag row_built_[leads];
    bool row_ok_[leads] = {};
    char16_t rows_[leads][256] = {};
};

} // namespace

// Bytes of one encoding to UTF-16 a piece at a time, failing at the first byte that does not decode.
class StrictDecoder {
public:
    StrictDecoder(const QString& encoding, bool icu_only) : name_(icu_name(encoding).toLatin1())
    {
        cp949_ = name_ == "windows-949-2000";
        if (cp949_ && !icu_only && Cp949Tables::get().usable())
            tables_ = &Cp949Tables::get();
        else
            open_converter();
    }
    ~StrictDecoder()
    {
        if (converter_)
            ucnv_close(converter_);
    }
    StrictDecoder(const StrictDecoder&) = delete;
    StrictDecoder& operator=(const StrictDecoder&) = delete;

    bool valid() const { return tables_ || converter_; }

    // Appends what [data, data + size) gives to out. False at a byte that does not decode, or, with `flush`,
    // when the bytes end inside a character.
    bool decode(const char* data, int size, bool flush, QString& out)
    {
        if (tables_) {
            const int taken = decode_949(reinterpret_cast<const uchar*>(data), size, out);
            if (taken < 0)
                return false;
            if (tables_)
                return !(flush && lead_ >= 0);
            // A row the tables cannot hold: ICU reads on from the character boundary where they stopped.
            if (!open_converter())
                return false;
            data += taken;
            size -= taken;
        }
        return decode_icu(data, size, flush, out);
    }

private:
    bool open_converter()
    {
        UErrorCode status = U_ZERO_ERROR;
        converter_ = ucnv_open(name_.constData(), &status);
        if (U_SUCCESS(status))
            ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status) && converter_) {
            ucnv_close(converter_);
            converter_ = nullptr;
        }
        return converter_;
    }

    const char16_t* row(uchar lead)
    {
        const char16_t*& r = rows_[lead - 0x81];
        if (!r)
            r = tables_->row(lead);
        return r;
    }

    // The bytes of [p, p + size) taken, or -1 at one that does not decode. Fewer than size (and tables_ reset)
    // at a lead byte whose row the tables cannot hold.
    int decode_949(const uchar* p, int size, QString& out)
    {
        const uchar* const begin = p;
        const uchar* const end = p + size;
        const int at = out.size();
        // Never more characters than bytes, the lead byte the last piece ended on included.
        out.resize(at + size + 1);
        char16_t* const base = reinterpret_cast<char16_t*>(out.data());
        char16_t* o = base + at;
        bool ok = true;
        if (lead_ >= 0 && p < end) {
            *o = row(uchar(lead_))[*p++];
            ok = *o++ != 0;
            lead_ = -1;
        }
        while (ok && p < end) {
            // Runs of ASCII (digits, commas, Latin letters) eight bytes at a time.
            while (end - p >= 8) {
                quint64 word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ull)
                    break;
                for (int k = 0; k < 8; ++k)
                    o[k] = p[k];
                p += 8;
                o += 8;
            }
            if (p == end)
                break;
            const uchar b = *p;
            if (b < 0x80) {
                *o++ = b;
                ++p;
                continue;
            }
            if (b == 0x80 || b == 0xFF) {
                *o = tables_->single(b);
                ok = *o++ != 0;
                ++p;
                continue;
            }
            const char16_t* const r = row(b);
            if (!r) {
                tables_ = nullptr;
                break;
            }
            if (p + 1 == end) {
                lead_ = b;
                ++p;
                break;
            }
            *o = r[p[1]];
            ok = *o++ != 0;
            p += 2;
        }
        out.truncate(int(o - base));
        return ok ? int(p - begin) : -1;
    }

    bool decode_icu(const char* data, int size, bool flush, QString& out)
    {
        const char* source = data;
        const char* const end = data + size;
        for (;;) {
            const int at = out.size();
            // No encoding gives more UTF-16 units than bytes, but a converter may want room to spare.
            out.resize(at + int(end - source) + 16);
            UChar* const base = reinterpret_cast<UChar*>(out.data());
            UChar* target = base + at;
            UErrorCode status = U_ZERO_ERROR;
            ucnv_toUnicode(converter_, &target, base + out.size(), &source, end, nullptr, flush, &status);
            out.truncate(int(target - base));
            if (cp949_ && decoded_bytes_outside_949(QStringView(out).mid(at)))
                return false;
            if (status == U_BUFFER_OVERFLOW_ERROR)
                continue;
            return U_SUCCESS(status);
        }
    }

    QByteArray name_;
    Cp949Tables* tables_ = nullptr;
    const char16_t* rows_[Cp949Tables::leads] = {};
    UConverter* converter_ = nullptr;
    bool cp949_ = false;
    int lead_ = -1; // a lead byte the last piece ended on
};

namespace {

// A comma or a line break: every character that ends an unquoted field lies below '-', as most text does not.
inline bool ends_field(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x2D && (u == ',' || u == '\n' || u == '\r');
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

// The detector's statistics settle long before a large file ends (a quarter of a megabyte of Korean text
// is thousands of lines, and the detector takes about 30 ms a megabyte); what decides is that the sample has
// the file's non-ASCII lines, so it is the head of the file plus later lines that hold such bytes. Built
// from the file's bytes as they come.
class DetectionSample {
public:
    static constexpr int limit = 1 << 18;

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
    csv::open_csv(f);
    DetectionSample sample(f.size());
    csv::read_pieces(f, [&](const char* data, int size) { return !(cancel && *cancel) && sample.add(data, size); });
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
    StrictDecoder utf8(QStringLiteral("UTF-8"), false);
    QString text;
    return utf8.decode(head.constData(), head.size(), false, text) ? QStringLiteral("UTF-8") : QStringLiteral("EUC-KR");
}

bool same_decoder(const QString& a, const QString& b)
{
    return icu_name(a) == icu_name(b);
}

namespace {

std::optional<QString> decode_whole(const QByteArray& bytes, const QString& encoding, bool icu_only)
{
    StrictDecoder decoder(encoding, icu_only);
    QString text;
    if (!decoder.valid() || !decoder.decode(bytes.constData(), bytes.size(), true, text))
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.squeeze();
    return text;
}

} // namespace

std::optional<QString> decode_strict(const QByteArray& bytes, const QString& encoding)
{
    return decode_whole(bytes, encoding, false);
}

std::optional<QString> decode_strict_with_icu(const QByteArray& bytes, const QString& encoding)
{
    return decode_whole(bytes, encoding, true);
}

// The rows of CSV text that comes in pieces. Each piece starts where the last one's rows stopped.
class CsvRows {
public:
    // Cells past the first `kept_columns` of a row are counted and parsed but left empty.
    explicit CsvRows(int kept_columns = all_csv_columns) : kept_(std::max(kept_columns, 1)) {}

    QVector<QStringList> rows;

    // Parses the rows of p[0, n) that end inside it, all of them when `last`; returns how many characters
    // they took. A row that may go on past n (one that reaches n, or ends in a CR that may be a CRLF's) is
    // left for the next piece, which parses it again from its start.
    int take(const QChar* p, int n, bool last);

    qint64 cells() const { return cells_; }

private:
    int line_ = 1; // of the next row
    qint64 cells_ = 0;
    int width_ = 0; // of the last row: room for the next
    int kept_;      // at least the first cell, which tells a blank line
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

    const auto add_cell = [&](QStringView text) {
        // A row already past the widest a sheet may have fails where it ends, as before; its further cells
        // are not kept, so that one endless line does not hold a string for every comma.
        if (row.size() > sheet_limits::max_columns)
            return;
        if (row.size() >= kept_) {
            row << QString();
            return;
        }
        const QString* same = same_above(row.size(), text);
        row << (same ? *same : text.toString());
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
            const int first = i;
            const bool kept = row.size() < kept_;
            bool doubled = false; // a "" inside: the field is pieced together in `field`
            for (;;) {
                if (i >= n) {
                    if (!last)
                        return taken;
                    throw SheetError(
                        QStringLiteral("CSV 파일의 %1행에서 시작한 따옴표가 닫히지 않았습니다.").arg(quote_line));
                }
                const QChar c = p[i];
                if (c == QLatin1Char('"')) {
                    if (i + 1 < n && p[i + 1] == QLatin1Char('"')) {
                        doubled = true;
                        if (kept) {
                            field.append(p + start, i - start);
                            field += QLatin1Char('"');
                        }
                        i += 2;
                        start = i;
                        continue;
                    }
                    if (doubled && kept)
                        field.append(p + start, i - start);
                    ++i;
                    break;
                }
                if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && !(i + 1 < n && p[i + 1] == QLatin1Char('\n'))))
                    ++line;
                ++i;
            }
            // Text after the closing quote belongs to the same field.
            const int closing = i - 1;
            start = i;
            while (i < n && !ends_field(p[i]))
                ++i;
            if (!kept) {
                row << QString();
            } else if (!doubled && i == start && closing > first) {
                add_cell(QStringView(p + first, closing - first));
            } else {
                if (!doubled)
                    field.append(p + first, closing - first);
                field.append(p + start, i - start);
                const QString* same = same_above(row.size(), field);
                row << (same ? *same : field);
            }
        } else {
            while (i < n && !ends_field(p[i]))
                ++i;
            add_cell(QStringView(p + start, i - start));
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

QVector<QStringList> parse_csv(const QString& text, int kept_columns)
{
    CsvRows rows(kept_columns);
    rows.take(text.constData(), text.size(), true);
    return std::move(rows.rows);
}

QByteArray read_csv_file(const QString& path)
{
    QFile f(path);
    csv::open_csv(f);
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(f.errorString()));
    return bytes;
}

CsvStream::CsvStream(const QString& encoding, int kept_columns, bool file_start)
    : decoder_(std::make_unique<StrictDecoder>(encoding, false)), start_(file_start),
      rows_(std::make_unique<CsvRows>(kept_columns))
{
    failed_ = !decoder_->valid();
}

CsvStream::~CsvStream() = default;

bool CsvStream::decode(const char* data, int size, bool flush)
{
    if (!decoder_->decode(data, size, flush, text_))
        return false;
    if (start_ && !text_.isEmpty()) {
        start_ = false;
        if (text_.front() == QChar(0xFEFF))
            text_.remove(0, 1);
    }
    return true;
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

bool CsvStream::finish_part()
{
    static const char none = 0;
    if (failed_ || !decode(&none, 0, true))
        return false;
    wanted_ = 0;
    parse(false);
    return true;
}

QVector<QStringList>& CsvStream::rows_so_far()
{
    return rows_->rows;
}

qint64 CsvStream::cells_so_far() const
{
    return rows_->cells();
}
