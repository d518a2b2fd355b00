#include "lib/send_file.h"

#include <QDir>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// The text is deflated in pieces on several cores, each piece primed with the 32 KiB before it, so the
// joined stream packs as one run of zlib would (the pigz method) in a fraction of the time.
constexpr int kPieceBytes = 256 * 1024;
constexpr int kWindowBytes = 32 * 1024;
constexpr int kMaxThreads = 8;

struct Piece {
    bool ok = false;
    QByteArray bytes;
    uLong crc = 0;
};

// One piece of the deflate stream: ends on a byte boundary (sync flush) unless it is the last.
Piece deflate_piece(const char* in, int length, const char* dict, int dict_length, bool last)
{
    Piece p;
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return p;
    if (dict_length > 0)
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict), static_cast<uInt>(dict_length));
    // The bound covers the data; the flush marker and the last block's end need a few bytes more.
    p.bytes.resize(static_cast<int>(deflateBound(&zs, static_cast<uLong>(length))) + 64);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    zs.avail_in = static_cast<uInt>(length);
    zs.next_out = reinterpret_cast<Bytef*>(p.bytes.data());
    zs.avail_out = static_cast<uInt>(p.bytes.size());
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    p.ok = last ? rc == Z_STREAM_END : rc == Z_OK && zs.avail_in == 0 && zs.avail_out > 0;
    p.bytes.resize(static_cast<int>(zs.total_out));
    deflateEnd(&zs);
    p.crc = crc32(0L, reinterpret_cast<const Bytef*>(in), static_cast<uInt>(length));
    return p;
}

} // namespace

std::optional<QByteArray> gzip_member(const QByteArray& data, QString* error, int max_threads)
{
    const int size = data.size();
    const int pieces = std::max(1, (size + kPieceBytes - 1) / kPieceBytes);
    std::vector<Piece> done(static_cast<size_t>(pieces));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < pieces; i = next++) {
            const int begin = i * kPieceBytes;
            const int length = std::min(kPieceBytes, size - begin);
            const int dict = std::min(kWindowBytes, begin);
            done[static_cast<size_t>(i)] =
                deflate_piece(data.constData() + begin, length, data.constData() + begin - dict, dict, i == pieces - 1);
        }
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
    uLong crc = crc32(0L, Z_NULL, 0);
    for (int i = 0; i < pieces; ++i) {
        const Piece& p = done[static_cast<size_t>(i)];
        if (!p.ok) {
            if (error)
                *error = QStringLiteral("압축에 실패했습니다.");
            return std::nullopt;
        }
        out += p.bytes;
        crc = crc32_combine(crc, p.crc, std::min(kPieceBytes, size - i * kPieceBytes));
    }
    const quint32 trailer[2] = {static_cast<quint32>(crc), static_cast<quint32>(size)};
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
