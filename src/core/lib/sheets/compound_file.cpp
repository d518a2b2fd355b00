#include "lib/sheets/compound_file.h"

#include "lib/sheets/cell.h"

#include <QtEndian>

#include <vector>

namespace {

constexpr quint32 end_of_chain = 0xFFFFFFFE;
constexpr quint32 max_regular = 0xFFFFFFFA;

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

[[noreturn]] void damaged(const QString& why)
{
    throw SheetError(QStringLiteral("손상된 .xls 파일입니다 (%1).").arg(why));
}

} // namespace

CompoundFile::CompoundFile(const QByteArray& file) : file_(file)
{
    if (file.size() < 512 || !file.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
        damaged(QStringLiteral("복합 문서 머리글이 없습니다"));
    const char* h = file.constData();
    sector_shift_ = u16(h + 0x1E);
    mini_shift_ = u16(h + 0x20);
    if ((sector_shift_ != 9 && sector_shift_ != 12) || mini_shift_ != 6)
        damaged(QStringLiteral("섹터 크기가 올바르지 않습니다"));
    mini_cutoff_ = u32(h + 0x38);
    const quint32 fat_sectors = u32(h + 0x2C);
    const quint32 first_dir = u32(h + 0x30);
    const quint32 first_mini_fat = u32(h + 0x3C);
    const quint32 mini_fat_sectors = u32(h + 0x40);
    quint32 difat_sector = u32(h + 0x44);
    const quint32 difat_sectors = u32(h + 0x48);
    const quint32 total = sector_count();
    if (fat_sectors > total || mini_fat_sectors > total || difat_sectors > total)
        damaged(QStringLiteral("섹터 수가 파일 크기와 맞지 않습니다"));

    // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
    std::vector<quint32> fat_list;
    for (int i = 0; i < 109 && fat_list.size() < fat_sectors; ++i)
        fat_list.push_back(u32(h + 0x4C + 4 * i));
    const quint32 per_sector = (quint32(1) << sector_shift_) / 4;
    for (quint32 n = 0; fat_list.size() < fat_sectors; ++n) {
        if (n >= difat_sectors || difat_sector >= total)
            damaged(QStringLiteral("DIFAT 체인이 끊겼습니다"));
        const char* s = sector(difat_sector);
        for (quint32 i = 0; i + 1 < per_sector && fat_list.size() < fat_sectors; ++i)
            fat_list.push_back(u32(s + 4 * i));
        difat_sector = u32(s + 4 * (per_sector - 1));
    }
    fat_.reserve(std::size_t(fat_sectors) * per_sector);
    for (quint32 fs : fat_list) {
        if (fs >= total)
            damaged(QStringLiteral("FAT 섹터가 파일 밖에 있습니다"));
        const char* s = sector(fs);
        for (quint32 i = 0; i < per_sector; ++i)
            fat_.push_back(u32(s + 4 * i));
    }

    const QByteArray dir = chain(first_dir, 0, false);
    for (int off = 0; off + 128 <= dir.size(); off += 128) {
        const char* e = dir.constData() + off;
        Entry entry;
        const int name_bytes = std::min<int>(u16(e + 0x40), 64);
        entry.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(e), std::max(0, name_bytes / 2 - 1));
        entry.type = uchar(e[0x42]);
        entry.start = u32(e + 0x74);
        entry.size = sector_shift_ == 9 ? u32(e + 0x78) : qFromLittleEndian<quint64>(e + 0x78);
        entries_.push_back(entry);
    }
    if (entries_.empty() || entries_.front().type != 5)
        damaged(QStringLiteral("루트 항목이 없습니다"));

    if (mini_fat_sectors > 0 && first_mini_fat < total) {
        const QByteArray mf = chain(first_mini_fat, 0, false);
        for (int off = 0; off + 4 <= mf.size(); off += 4)
            mini_fat_.push_back(u32(mf.constData() + off));
    }
    if (entries_.front().size > 0)
        mini_stream_ = chain(entries_.front().start, entries_.front().size, false);
}

quint32 CompoundFile::sector_count() const
{
    const qint64 sectors = (qint64(file_.size()) >> sector_shift_) - 1;
    return sectors <= 0 ? 0 : quint32(std::min<qint64>(sectors, max_regular));
}

const char* CompoundFile::sector(quint32 index) const
{
    return file_.constData() + ((qint64(index) + 1) << sector_shift_);
}

// The bytes of a chain; with size 0 the whole chain, else exactly size bytes (a shorter chain is damage).
QByteArray CompoundFile::chain(quint32 start, quint64 size, bool mini) const
{
    const std::vector<quint32>& table = mini ? mini_fat_ : fat_;
    const int shift = mini ? mini_shift_ : sector_shift_;
    const quint64 sector_size = quint64(1) << shift;
    const quint64 available = mini ? quint64(mini_stream_.size()) : quint64(file_.size());
    if (size > available || size > quint64(sheet_limits::max_part_bytes))
        damaged(QStringLiteral("스트림이 파일보다 큽니다"));
    if (!mini && size > 0 && start < table.size() && start < sector_count()) {
        // Writers lay a stream's sectors out one after the other: then the stream is the file's own bytes.
        const quint64 sectors = (size + sector_size - 1) >> shift;
        quint64 run = 1;
        for (quint32 s = start; run < sectors; ++run) {
            const quint32 next = table[s];
            if (next != s + 1 || next >= table.size() || next >= sector_count())
                break;
            s = next;
        }
        if (run == sectors)
            return QByteArray::fromRawData(sector(start), int(size));
    }
    QByteArray out;
    if (size > 0)
        out.reserve(int(size));
    quint32 s = start;
    // A chain visits each sector at most once; one seen again is a loop.
    std::vector<bool> seen(table.size());
    while (s != end_of_chain) {
        if (s >= table.size())
            damaged(QStringLiteral("섹터 번호가 범위를 벗어났습니다"));
        if (seen[s])
            damaged(QStringLiteral("섹터 체인이 순환합니다"));
        seen[s] = true;
        if (mini) {
            const quint64 off = quint64(s) << shift;
            if (off + sector_size > quint64(mini_stream_.size()))
                damaged(QStringLiteral("미니 섹터가 미니 스트림 밖에 있습니다"));
            out.append(mini_stream_.constData() + off, int(sector_size));
        } else {
            if (s >= sector_count())
                damaged(QStringLiteral("섹터가 파일 밖에 있습니다"));
            out.append(sector(s), int(sector_size));
        }
        if (size > 0 && quint64(out.size()) >= size)
            break;
        s = table[s];
    }
    if (size > 0) {
        if (quint64(out.size()) < size)
            damaged(QStringLiteral("스트림이 잘렸습니다"));
        out.truncate(int(size));
    }
    return out;
}

std::optional<QByteArray> CompoundFile::stream(const QString& name) const
{
    for (const Entry& e : entries_) {
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (e.size == 0)
                return QByteArray();
            return chain(e.start, e.size, e.size < mini_cutoff_);
        }
    }
    return std::nullopt;
}
