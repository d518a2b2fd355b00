#pragma once

// The records of an .xls workbook stream and the strings in them; only the lib/sheets/xls_*.cpp files (and
// the .xls fuzz target) include this.

#include "lib/sheets/cell.h"
#include "lib/sheets/csv_reader.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace xls {

enum Record : quint16 {
    rec_formula = 0x0006,
    rec_eof = 0x000A,
    rec_datemode = 0x0022,
    rec_codepage = 0x0042,
    rec_filepass = 0x002F,
    rec_continue = 0x003C,
    rec_boundsheet = 0x0085,
    rec_mulrk = 0x00BD,
    rec_mulblank = 0x00BE,
    rec_rstring = 0x00D6,
    rec_xf = 0x00E0,
    rec_sst = 0x00FC,
    rec_labelsst = 0x00FD,
    rec_blank = 0x0201,
    rec_number = 0x0203,
    rec_label = 0x0204,
    rec_boolerr = 0x0205,
    rec_string = 0x0207,
    rec_rk = 0x027E,
    rec_format = 0x041E,
    rec_bof = 0x0809,
};

[[noreturn]] inline void damaged(const QString& why)
{
    throw SheetError(QStringLiteral("손상된 .xls 파일입니다 (%1).").arg(why));
}

inline quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

inline quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

inline double f64(const char* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline double rk_value(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100.0 : v;
}

struct RecordView {
    quint16 type = 0;
    const char* data = nullptr;
    int size = 0;
    int offset = 0; // of the record header in the stream
};

// Walks the records of the workbook stream.
class Records {
public:
    explicit Records(const QByteArray& stream) : s_(stream) {}

    bool next(RecordView& r)
    {
        if (pos_ + 4 > s_.size())
            return false;
        r.offset = pos_;
        r.type = u16(s_.constData() + pos_);
        r.size = u16(s_.constData() + pos_ + 2);
        if (pos_ + 4 + r.size > s_.size())
            damaged(QStringLiteral("레코드가 잘렸습니다"));
        r.data = s_.constData() + pos_ + 4;
        pos_ += 4 + r.size;
        return true;
    }
    bool peek_type(quint16 type) const { return pos_ + 4 <= s_.size() && u16(s_.constData() + pos_) == type; }
    void seek(int pos) { pos_ = pos; }
    int size() const { return s_.size(); }

private:
    const QByteArray& s_;
    int pos_ = 0;
};

// A record's bytes followed by those of its CONTINUE records, read across the seams. A string's
// characters that cross a seam go on after a fresh option byte (compressed or UTF-16).
class Segments {
public:
    void add(const char* data, int size)
    {
        if (size > 0)
            parts_.push_back({data, size});
    }

    bool at_end() const { return part_ >= parts_.size() || (part_ + 1 == parts_.size() && pos_ >= parts_[part_].size); }

    void read(char* out, int n)
    {
        while (n > 0) {
            next_part_if_done();
            if (part_ >= parts_.size())
                damaged(QStringLiteral("문자열 레코드가 잘렸습니다"));
            const Part& p = parts_[part_];
            const int take = std::min(n, p.size - pos_);
            std::memcpy(out, p.data + pos_, std::size_t(take));
            out += take;
            n -= take;
            pos_ += take;
        }
    }
    quint8 byte()
    {
        char c;
        read(&c, 1);
        return quint8(c);
    }
    quint16 word()
    {
        char b[2];
        read(b, 2);
        return u16(b);
    }
    quint32 dword()
    {
        char b[4];
        read(b, 4);
        return u32(b);
    }
    void skip(qint64 n)
    {
        while (n > 0) {
            next_part_if_done();
            if (part_ >= parts_.size())
                damaged(QStringLiteral("문자열 레코드가 잘렸습니다"));
            const int take = int(std::min<qint64>(n, parts_[part_].size - pos_));
            n -= take;
            pos_ += take;
        }
    }

    // XLUnicodeString (cch 16-bit or 8-bit), or with `extended` the SST's rich extended form (its
    // formatting runs and phonetic block skipped).
    QString string(bool cch16, bool extended)
    {
        QString whole;
        if (string_in_part(cch16, extended, &whole))
            return whole;
        const int cch = cch16 ? word() : byte();
        quint8 flags = byte();
        int runs = 0;
        qint64 ext = 0;
        if (extended && (flags & 0x08))
            runs = word();
        if (extended && (flags & 0x04))
            ext = dword();
        QString out;
        out.reserve(cch);
        int left = cch;
        while (left > 0) {
            if (part_ < parts_.size() && pos_ >= parts_[part_].size) {
                // A seam inside the characters: the next part starts with an option byte.
                ++part_;
                pos_ = 0;
                if (part_ >= parts_.size())
                    break;
                flags = quint8(parts_[part_].data[0]);
                pos_ = 1;
            }
            if (part_ >= parts_.size())
                break;
            const Part& p = parts_[part_];
            const int width = (flags & 0x01) ? 2 : 1;
            const int available = (p.size - pos_) / width;
            if (available == 0) {
                pos_ = p.size; // half a character before a seam: nothing to read
                continue;
            }
            const int take = std::min(left, available);
            const char* d = p.data + pos_;
            if (width == 2) {
                const int at = out.size();
                out.resize(at + take);
                qFromLittleEndian<quint16>(d, take, out.data() + at);
            } else {
                out += QLatin1String(d, take);
            }
            left -= take;
            pos_ += take * width;
        }
        if (left > 0)
            damaged(QStringLiteral("문자열이 잘렸습니다"));
        skip(qint64(runs) * 4 + ext);
        return out;
    }

private:
    struct Part {
        const char* data;
        int size;
    };

    // string() for one that lies whole in the current part, with its runs and phonetic block: most do.
    bool string_in_part(bool cch16, bool extended, QString* out)
    {
        next_part_if_done();
        if (part_ >= parts_.size())
            return false;
        const char* d = parts_[part_].data + pos_;
        const int left = parts_[part_].size - pos_;
        int head = cch16 ? 3 : 2;
        if (left < head)
            return false;
        const int cch = cch16 ? u16(d) : uchar(d[0]);
        const quint8 flags = quint8(d[head - 1]);
        qint64 skipped = 0;
        if (extended && (flags & 0x08)) {
            if (left < head + 2)
                return false;
            skipped += qint64(u16(d + head)) * 4;
            head += 2;
        }
        if (extended && (flags & 0x04)) {
            if (left < head + 4)
                return false;
            skipped += u32(d + head);
            head += 4;
        }
        const int width = (flags & 0x01) ? 2 : 1;
        const qint64 end = head + qint64(cch) * width + skipped;
        if (end > left)
            return false; // across a seam: the general path
        if (width == 2) {
            *out = QString(cch, Qt::Uninitialized);
            qFromLittleEndian<quint16>(d + head, cch, out->data());
        } else {
            *out = QString::fromLatin1(d + head, cch);
        }
        pos_ += int(end);
        return true;
    }
    void next_part_if_done()
    {
        while (part_ < parts_.size() && pos_ >= parts_[part_].size) {
            ++part_;
            pos_ = 0;
        }
    }

    std::vector<Part> parts_;
    std::size_t part_ = 0;
    int pos_ = 0;
};

// A short string inside one record: cch (8 or 16 bit), option byte, characters.
inline QString record_string(const char* data, int size, int offset, bool cch16)
{
    Segments s;
    s.add(data + offset, size - offset);
    return s.string(cch16, false);
}

// Excel 5.0/95 (BIFF5) keeps its texts as bytes in the workbook's code page; BIFF8 as XLUnicodeString.
class ByteStrings {
public:
    void set_codepage(int codepage) { codepage_ = codepage; }

    QString decode(const char* data, int size) const
    {
        bool ascii = true;
        for (int i = 0; i < size && ascii; ++i)
            ascii = uchar(data[i]) < 0x80;
        if (ascii)
            return QString::fromLatin1(data, size);
        const std::optional<QString> text = decode_strict(QByteArray::fromRawData(data, size), encoding());
        if (!text)
            damaged(QStringLiteral("코드 페이지 %1로 읽을 수 없는 문자열이 있습니다").arg(codepage_));
        return *text;
    }
    // A count (8 or 16 bit) and that many bytes at `offset`.
    QString counted(const char* data, int size, int offset, bool cch16) const
    {
        const int head = cch16 ? 2 : 1;
        if (offset + head > size)
            damaged(QStringLiteral("문자열이 잘렸습니다"));
        const int n = cch16 ? u16(data + offset) : uchar(data[offset]);
        if (offset + head + n > size)
            damaged(QStringLiteral("문자열이 잘렸습니다"));
        return decode(data + offset + head, n);
    }

private:
    QString encoding() const
    {
        static const std::pair<int, const char*> named[] = {
            {949, "cp949"}, {367, "US-ASCII"}, {1200, "UTF-16LE"}, {10000, "macintosh"}, {32768, "macintosh"}};
        for (const auto& [codepage, name] : named) {
            if (codepage == codepage_)
                return QString::fromLatin1(name);
        }
        const bool windows = codepage_ == 874 || codepage_ == 932 || codepage_ == 936 || codepage_ == 950 ||
                             (codepage_ >= 1250 && codepage_ <= 1258);
        return (windows ? QStringLiteral("windows-%1") : QStringLiteral("cp%1")).arg(codepage_);
    }

    int codepage_ = 1252; // what Excel assumes without a CODEPAGE record
};

} // namespace xls
