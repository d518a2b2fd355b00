/*
 * Opens a zip archive from a file or from bytes in memory and hands out its entries in chunks.
 * Both constructors build a libzip source and end in open_archive; failures are thrown as
 * SheetError. stream() does the reading, sending plain deflated entries through inflate_entry and
 * the others through libzip, while read() merely collects what stream() delivers. The growth of
 * the output is checked before a chunk reaches the sink. libzip keeps pointers to file_ or bytes_,
 * so these must stay in place for as long as zip_ is open.
 */
#include "lib/sheets/zip_archive.h"

#include "lib/sheets/cell.h"
#include "lib/thread/work_stop.h"

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Deflate cannot pass about 1030:1; a sheet's XML stays far below 500:1 over many megabytes. The ratio is
// that of what has been inflated so far to what it came from, so a long run of blank space is refused
// while it arrives, however much real data the rest of the part holds.
constexpr qint64 ratio_check_after = qint64(32) << 20;
constexpr qint64 max_ratio = 500;

[[noreturn]] void bomb(const QString& name)
{
    throw SheetError(QStringLiteral("'%1' 항목의 압축을 풀면 비정상적으로 커집니다 (압축 폭탄).").arg(name));
}

// The size cap holds from the first byte, the ratio only beyond 32 MiB. For example, 41,943,040
// bytes inflated from 80,000 are refused because 500 * 80,000 is 40,000,000, while the same output
// from 100,000 passes. A compressed size of 0 counts as 1.
void check_inflated(const QString& name, qint64 inflated, qint64 compressed)
{
    if (inflated > sheet_limits::max_part_bytes ||
        (inflated > ratio_check_after && inflated > max_ratio * std::max<qint64>(compressed, 1)))
        bomb(name);
}

[[noreturn]] void damaged_entry(const QString& name, const QString& why)
{
    throw SheetError(QStringLiteral("'%1' 항목이 손상되었습니다: %2").arg(name, why));
}

// Closes the entry on every way out, including a throw from the sink or from stop_point.
struct ZipFileCloser {
    zip_file_t* f;
    ~ZipFileCloser() { zip_fclose(f); }
};

zip_file_t* open_entry(zip_t* zip, zip_uint64_t index, zip_flags_t flags, const QString& name)
{
    zip_file_t* f = zip_fopen_index(zip, index, flags);
    if (!f)
        throw SheetError(
            QStringLiteral("'%1' 항목을 열 수 없습니다 (암호가 걸렸거나 지원하지 않는 압축 방식).").arg(name));
    return f;
}

// A deflated entry inflated here rather than by libzip, so that the ratio is checked against the
// compressed bytes actually consumed.
void inflate_entry(zip_t* zip, zip_uint64_t index, const zip_stat_t& st, const QString& name,
                   const std::function<void(const char*, std::size_t)>& sink)
{
    zip_file_t* f = open_entry(zip, index, ZIP_FL_COMPRESSED, name);
    ZipFileCloser closer{f};
    // Zip entries hold raw deflate data without a zlib header, which the negative window size
    // tells zlib to expect.
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw SheetError(QStringLiteral("메모리가 부족합니다."));
    // Declared only after inflateInit2 succeeded, so inflateEnd has a state to release.
    struct InflateEnd {
        z_stream* z;
        ~InflateEnd() { inflateEnd(z); }
    } end{&z};
    std::vector<unsigned char> in(std::size_t(1) << 16);
    std::vector<char> out(std::size_t(1) << 18);
    // libdeflate's CRC is several times zlib's speed: on a big sheet, zlib's took a fifth of the inflate's time.
    std::uint32_t crc = 0;
    qint64 total = 0;
    bool done = false;
    while (!done) {
        stop_point();
        const zip_int64_t n = zip_fread(f, in.data(), in.size());
        if (n < 0)
            damaged_entry(name, QString::fromUtf8(zip_file_strerror(f)));
        // The deflate stream marks its own end, so running out of input before Z_STREAM_END means
        // the entry is cut short.
        if (n == 0)
            damaged_entry(name, QStringLiteral("압축 데이터가 잘렸습니다"));
        z.next_in = in.data();
        z.avail_in = uInt(n);
        // One piece of input can fill the output buffer many times, so inflate is called until it
        // needs more input or the stream ends.
        for (;;) {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                damaged_entry(name, QString::fromLatin1(z.msg ? z.msg : "inflate"));
            const std::size_t produced = out.size() - z.avail_out;
            total += qint64(produced);
            // Checked before the sink sees the chunk, so a refused entry never delivers the bytes
            // that broke the limit.
            check_inflated(name, total, qint64(z.total_in));
            if (produced > 0) {
                crc = libdeflate_crc32(crc, out.data(), produced);
                sink(out.data(), produced);
            }
            // If the output buffer was filled exactly as the input ran out, the loop goes round
            // once more; inflate then returns Z_BUF_ERROR with nothing produced, which only means
            // that more input is needed.
            done = rc == Z_STREAM_END;
            // Output still waiting in zlib shows as a full buffer; otherwise more input is needed.
            if (done || (z.avail_out != 0 && z.avail_in == 0) || (rc == Z_BUF_ERROR && produced == 0))
                break;
        }
    }
    // This can be known only at the end, when the sink has already received everything: a caller
    // must not treat the data as complete until stream() has returned. A CRC or size the archive
    // does not give is not compared.
    if (((st.valid & ZIP_STAT_CRC) && crc != st.crc) || ((st.valid & ZIP_STAT_SIZE) && zip_uint64_t(total) != st.size))
        damaged_entry(name, QStringLiteral("CRC가 맞지 않습니다"));
}

QString not_a_workbook()
{
    return QStringLiteral("엑셀 파일(.xlsx)이 아니거나 손상된 파일입니다.");
}

// libzip reads the file through QFile as it needs it: a mapped file would count whole in the memory of
// the process while a sheet is read.
struct FileSource {
    QFile* file;
    zip_error_t error;
};

// Answers libzip's source commands. A case that breaks out of the switch has failed and falls
// through to the read error at the end.
zip_int64_t read_file_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* s = static_cast<FileSource*>(state);
    QFile& file = *s->file;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        if (file.seek(0))
            return 0;
        break;
    case ZIP_SOURCE_READ: {
        // The request is capped at 1 GiB a call; libzip accepts a short count, and 0 means the end
        // of the file.
        const qint64 n = file.read(static_cast<char*>(data), qint64(std::min<zip_uint64_t>(length, 1 << 30)));
        if (n >= 0)
            return n;
        break;
    }
    // The file stays open, because libzip may open the source again and ZipArchive owns the QFile.
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(file.size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        // Only the state is freed here; the QFile belongs to ZipArchive.
        delete s;
        return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(zip_uint64_t(file.pos()), zip_uint64_t(file.size()), data,
                                                              length, &s->error);
        // The offset helper has already set the error, so this returns directly rather than
        // overwrite it with a read error.
        if (at < 0)
            return -1;
        if (file.seek(at))
            return 0;
        break;
    }
    case ZIP_SOURCE_TELL:
        return file.pos();
    case ZIP_SOURCE_SUPPORTS:
        // Lists no write commands, so libzip treats the source as read-only but seekable; the list
        // must end in -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
    zip_error_set(&s->error, ZIP_ER_READ, 0);
    return -1;
}

} // namespace

ZipArchive::ZipArchive(const QString& path) : file_(path)
{
    if (!file_.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("파일을 열 수 없습니다: %1").arg(file_.errorString()));
    const qint64 size = file_.size();
    if (size == 0)
        throw SheetError(not_a_workbook());
    if (!file_.isSequential()) {
        zip_error_t error;
        zip_error_init(&error);
        auto* state = new FileSource{&file_, {}};
        zip_error_init(&state->error);
        zip_source_t* source = zip_source_function_create(&read_file_source, state, &error);
        // Without a source, ZIP_SOURCE_FREE will never arrive, so the state is released by hand.
        if (!source) {
            zip_error_fini(&state->error);
            delete state;
            zip_error_fini(&error);
            throw SheetError(not_a_workbook());
        }
        open_archive(source, error);
        return;
    }
    // A pipe cannot seek: it is read whole.
    bytes_ = file_.readAll();
    if (bytes_.size() != size)
        throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(file_.errorString()));
    open_source(bytes_.constData(), bytes_.size());
}

ZipArchive::ZipArchive(QByteArray bytes) : bytes_(std::move(bytes))
{
    if (bytes_.isEmpty())
        throw SheetError(not_a_workbook());
    open_source(bytes_.constData(), bytes_.size());
}

// The 0 tells libzip not to free the buffer: it stays the property of bytes_ and is read in place.
void ZipArchive::open_source(const void* data, qint64 size)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, zip_uint64_t(size), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw SheetError(not_a_workbook());
    }
    open_archive(source, error);
}

// Takes over both arguments: the error is finished here on either outcome, so callers must not
// finish it again.
void ZipArchive::open_archive(zip_source_t* source, zip_error_t& error)
{
    zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!zip_) {
        // libzip owns the source only once the open succeeds. Freeing it here also sends
        // ZIP_SOURCE_FREE, which deletes a FileSource.
        zip_source_free(source);
        throw SheetError(not_a_workbook());
    }
}

ZipArchive::~ZipArchive()
{
    // Closes without writing anything, and runs before the members libzip reads from are
    // destroyed.
    if (zip_)
        zip_discard(zip_);
}

// Tries the exact name first, then ignores case, and returns the archive's own spelling: asking
// for xl/workbook.xml finds XL/Workbook.xml. The result suits stream(), which matches case
// exactly. A null string means no such entry.
QString ZipArchive::find(const QString& name) const
{
    const QByteArray utf8 = name.toUtf8();
    zip_int64_t index = zip_name_locate(zip_, utf8.constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        index = zip_name_locate(zip_, utf8.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0)
        return QString();
    return QString::fromUtf8(zip_get_name(zip_, zip_uint64_t(index), ZIP_FL_ENC_GUESS));
}

// The size the archive states, not one measured by inflating. 0 stands for a missing entry or an
// unknown size as well as for an empty entry.
qint64 ZipArchive::declared_size(const QString& name) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip_, name.toUtf8().constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return qint64(st.size);
}

void ZipArchive::stream(const QString& name, const std::function<void(const char*, std::size_t)>& sink) const
{
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index = zip_name_locate(zip_, utf8.constData(), ZIP_FL_ENC_GUESS);
    zip_stat_t st;
    if (index < 0 || zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0)
        throw SheetError(QStringLiteral("압축 파일에 '%1' 항목이 없습니다.").arg(name));
    const bool plain = !(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE;
    // An encrypted entry must not go to inflate_entry, which would take the encrypted bytes for
    // deflate data.
    if (plain && (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE) {
        inflate_entry(zip_, zip_uint64_t(index), st, name, sink);
        return;
    }
    // Stored entries, and the methods Office never writes, through libzip against the whole entry's size.
    const qint64 compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
    zip_file_t* f = open_entry(zip_, zip_uint64_t(index), 0, name);
    ZipFileCloser closer{f};
    std::vector<char> buffer(std::size_t(1) << 18);
    qint64 total = 0;
    for (;;) {
        stop_point();
        const zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
        if (n < 0)
            damaged_entry(name, QString::fromUtf8(zip_file_strerror(f)));
        if (n == 0)
            break;
        total += n;
        check_inflated(name, total, compressed);
        sink(buffer.data(), std::size_t(n));
    }
}

QByteArray ZipArchive::read(const QString& name, qint64 max_bytes) const
{
    QByteArray out;
    stream(name, [&](const char* data, std::size_t size) {
        // Checked before appending, so out never exceeds max_bytes: with a limit of 100 and 60
        // bytes held, a chunk of 40 fits and one of 41 throws. The throw leaves through stream(),
        // which closes the entry.
        if (out.size() + qint64(size) > max_bytes)
            throw SheetError(QStringLiteral("'%1' 항목이 너무 큽니다.").arg(name));
        out.append(data, int(size));
    });
    return out;
}
