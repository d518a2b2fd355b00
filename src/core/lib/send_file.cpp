#include "lib/send_file.h"

#include "lib/send_data.h"

#include <QDir>
#include <QSaveFile>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The text is deflated by libdeflate (about twice as fast as zlib at the same level, and as small) in fixed
// pieces on several cores, each piece a deflate stream of its own. They are joined into one stream as
// zlib's gzjoin does: each piece but the last has the final-block bit of its last block cleared and is cut
// where it ends. The pieces do not depend on the core count, nor on where the writer of the text stops, so
// neither does the output; the first ones are deflated while the rest is still being written.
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

// Deflates the pieces of a text as they are handed on, each on the first of up to max_threads threads to
// be free (the caller's own among them once it finishes), and joins them into one gzip member.
class PieceDeflater {
public:
    explicit PieceDeflater(int max_threads)
    {
        const int cores = max_threads > 0 ? max_threads : static_cast<int>(std::thread::hardware_concurrency());
        helpers_wanted_ = std::clamp(cores, 1, kMaxThreads) - 1;
    }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;
    ~PieceDeflater() { join(); }

    // Hands on every whole piece of text that more text follows (sharing text, not copying it); returns
    // where the rest begins.
    int add_pieces(const QByteArray& text)
    {
        int begin = 0;
        for (; text.size() - begin > kPieceBytes; begin += kPieceBytes)
            add(text, begin, kPieceBytes, false);
        return begin;
    }

    // The text from `rest` on is the last piece.
    std::optional<QByteArray> finish(const QByteArray& text, int rest, QString* error)
    {
        add(text, rest, text.size() - rest, true);
        work_here();
        join();
        return joined(error);
    }

private:
    struct Job {
        QByteArray text; // shared with the other pieces cut from it, let go once deflated
        int begin = 0;
        int length = 0;
        bool last = false;
        Piece piece;
        quint32 crc = 0;
    };

    void add(const QByteArray& text, int begin, int length, bool last)
    {
        auto job = std::make_unique<Job>();
        job->text = text;
        job->begin = begin;
        job->length = length;
        job->last = last;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
            closed_ = closed_ || last;
        }
        if (last) {
            ready_.notify_all();
            return;
        }
        ready_.notify_one();
        if (int(helpers_.size()) < helpers_wanted_)
            helpers_.emplace_back([this] { help(); });
        else if (helpers_wanted_ == 0)
            work_here(); // one core: as it comes, so that each piece's text goes at once
    }

    // Deflates the pieces handed on until none is left to take; with `wait`, also those still to come.
    void work(libdeflate_compressor* compressor, bool wait)
    {
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (wait)
                    ready_.wait(lock, [this] { return next_ < jobs_.size() || closed_; });
                if (next_ == jobs_.size())
                    return;
                job = jobs_[next_++].get();
            }
            const char* in = job->text.constData() + job->begin;
            job->piece = deflate_piece(compressor, in, job->length, job->last);
            job->crc = static_cast<quint32>(libdeflate_crc32(0, in, size_t(job->length)));
            job->text = QByteArray();
        }
    }

    void help()
    {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLevel);
        if (!compressor)
            return;
        work(compressor, true);
        libdeflate_free_compressor(compressor);
    }

    // On the caller's thread, which hands the pieces on.
    void work_here()
    {
        if (!own_)
            own_.reset(libdeflate_alloc_compressor(kLevel));
        if (own_)
            work(own_.get(), false);
    }

    void join()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : helpers_)
            t.join();
        helpers_.clear();
    }

    std::optional<QByteArray> joined(QString* error) const
    {
        // ID, deflate, no flags, no time stamp, "slowest compression", system unknown.
        QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
        qint64 total = 0;
        for (const auto& job : jobs_)
            total += job->piece.bytes.size();
        out.reserve(int(total) + 6 * int(jobs_.size()) + 18);
        uLong crc = crc32(0, nullptr, 0);
        qint64 size = 0;
        for (const auto& job : jobs_) {
            if (!job->piece.ok) {
                if (error)
                    *error = QStringLiteral("압축에 실패했습니다.");
                return std::nullopt;
            }
            if (job->last)
                out += job->piece.bytes;
            else
                append_open(&out, job->piece);
            crc = crc32_combine(crc, job->crc, job->length);
            size += job->length;
        }
        const quint32 trailer[2] = {static_cast<quint32>(crc), static_cast<quint32>(size)};
        for (quint32 word : trailer) {
            for (int shift = 0; shift < 32; shift += 8)
                out += static_cast<char>((word >> shift) & 0xff);
        }
        return out;
    }

    int helpers_wanted_ = 0;
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> own_{nullptr, libdeflate_free_compressor};
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::unique_ptr<Job>> jobs_;
    size_t next_ = 0;
    bool closed_ = false;
};

} // namespace

std::optional<QByteArray> gzip_member(const QByteArray& data, QString* error, int max_threads)
{
    PieceDeflater deflater(max_threads);
    const int rest = deflater.add_pieces(data);
    return deflater.finish(data, rest, error);
}

std::optional<QByteArray> gzip_send_data(const SendData& data, QString* error, int max_threads)
{
    PieceDeflater deflater(max_threads);
    // Room for a piece and the item that runs past it, so that the text seldom moves as it grows.
    constexpr int kRoom = kPieceBytes + 64 * 1024;
    QByteArray text;
    text.reserve(kRoom);
    write_send_data_json(data, text, kPieceBytes, [&](QByteArray& written) {
        const int rest = deflater.add_pieces(written);
        QByteArray next;
        next.reserve(kRoom);
        next.append(written.constData() + rest, written.size() - rest);
        written = std::move(next);
    });
    const int rest = deflater.add_pieces(text);
    return deflater.finish(text, rest, error);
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
