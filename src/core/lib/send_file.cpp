#include "lib/send_file.h"

#include <QDir>
#include <QSaveFile>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// The text is deflated by libdeflate (about twice as fast as zlib at the same level, and as small) in fixed
// pieces on several cores, each piece a deflate stream of its own. They are joined into one stream as
// zlib's gzjoin does: each piece but the last has the final-block bit of its last block cleared and is cut
// where it ends. The pieces do not depend on the core count, so neither does the output.
constexpr int kPieceBytes = 256 * 1024;
constexpr int kMaxThreads = 8;
constexpr int kLevel = 9;

struct Piece {
    bool ok = false;
    QByteArray bytes;
    qint64 end_bit = 0; // where its stream ends, in bits (pieces but the last)
};

// Finds, by inflating the piece's stream with zlib block by block, the bit where its last block's header
// begins and the bit where the stream ends, and clears that final-block bit.
bool find_end(Piece& p, int length)
{
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return false;
    QByteArray scratch(length + 1, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(p.bytes.data());
    zs.avail_in = static_cast<uInt>(p.bytes.size());
    qint64 header_bit = 0;
    qint64 end_bit = -1;
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(scratch.data());
        zs.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&zs, Z_BLOCK);
        // At the end of a block (128), the bits taken but not yet read (below 64); 64 when
        // the block that ended was the final one.
        if (rc == Z_OK && (zs.data_type & 128)) {
            const qint64 bit = qint64(zs.total_in) * 8 - (zs.data_type & 63);
            if (zs.data_type & 64)
                end_bit = bit;
            else
                header_bit = bit;
        }
    }
    const bool ended = rc == Z_STREAM_END && zs.total_out == uLong(length) && end_bit > header_bit;
    inflateEnd(&zs);
    if (!ended)
        return false;
    p.end_bit = end_bit;
    p.bytes[int(header_bit / 8)] = static_cast<char>(p.bytes.at(int(header_bit / 8)) & ~(1 << (header_bit % 8)));
    return true;
}

Piece deflate_piece(libdeflate_compressor* compressor, const char* in, int length, bool last)
{
    Piece p;
    p.bytes.resize(static_cast<int>(libdeflate_deflate_compress_bound(compressor, size_t(length))));
    const size_t written =
        libdeflate_deflate_compress(compressor, in, size_t(length), p.bytes.data(), size_t(p.bytes.size()));
    if (written == 0)
        return p;
    p.bytes.resize(static_cast<int>(written));
    p.ok = last || find_end(p, length);
    return p;
}

// A piece but the last, open-ended, then an empty stored block: its three header bits, padding and LEN 0 with
// its complement bring the stream to a byte boundary (as a sync flush does), so the next piece follows on
// whole bytes and its own stored blocks stay aligned.
void append_open(QByteArray* out, const Piece& p)
{
    const int whole = int(p.end_bit / 8);
    const int rest = int(p.end_bit % 8);
    out->append(p.bytes.constData(), whole);
    out->append(rest ? static_cast<char>(p.bytes.at(whole) & ((1 << rest) - 1)) : '\0');
    if (rest + 3 > 8)
        out->append('\0');
    out->append("\x00\x00\xff\xff", 4);
}

} // namespace

std::optional<QByteArray> gzip_member(const QByteArray& data, QString* error, int max_threads)
{
    const int size = data.size();
    const int pieces = std::max(1, (size + kPieceBytes - 1) / kPieceBytes);
    std::vector<Piece> done(static_cast<size_t>(pieces));
    std::atomic<int> next{0};
    auto work = [&] {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLevel);
        if (!compressor)
            return;
        for (int i = next++; i < pieces; i = next++) {
            const int begin = i * kPieceBytes;
            done[static_cast<size_t>(i)] = deflate_piece(compressor, data.constData() + begin,
                                                         std::min(kPieceBytes, size - begin), i == pieces - 1);
        }
        libdeflate_free_compressor(compressor);
    };
    const int cores = max_threads > 0 ? max_threads : static_cast<int>(std::thread::hardware_concurrency());
    const int helpers = std::clamp(std::min(cores, kMaxThreads), 1, pieces) - 1;
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();

    // ID, deflate, no flags, no time stamp, "slowest compression", system unknown.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
    qint64 total = 0;
    for (const Piece& p : done)
        total += p.bytes.size();
    out.reserve(int(total) + 6 * pieces + 18);
    for (int i = 0; i < pieces; ++i) {
        const Piece& p = done[static_cast<size_t>(i)];
        if (!p.ok) {
            if (error)
                *error = QStringLiteral("압축에 실패했습니다.");
            return std::nullopt;
        }
        if (i == pieces - 1)
            out += p.bytes;
        else
            append_open(&out, p);
    }
    const quint32 trailer[2] = {static_cast<quint32>(libdeflate_crc32(0, data.constData(), size_t(size))),
                                static_cast<quint32>(size)};
    for (quint32 word : trailer) {
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((word >> shift) & 0xff);
    }
    return out;
}

QString send_file_name(const QString& usercode, const QDateTime& local_time)
{
    QString safe = usercode;
    for (QChar& c : safe) {
        switch (c.unicode()) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '/':
        case '\\':
        case '|':
        case '?':
        case '*':
        case '\n':
        case '\r':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return QStringLiteral("tevanopc_%1_%2.txt").arg(safe, local_time.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

std::optional<QString> write_send_file(const QString& folder, const QString& name, const QByteArray& bytes,
                                       QString* error)
{
    const QString path = QDir(folder).filePath(name);
    // QSaveFile writes beside the target and renames at the end: a full disk leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("발송 파일을 저장할 수 없습니다 : %1 %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    return path;
}
