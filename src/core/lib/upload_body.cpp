/*
 * Presents in-memory chunks and files as one forward-only stream for an upload. append and
 * append_file queue segments and add their lengths to total_; once open_for_upload has run,
 * readData walks the queue with current_ and offset_ and drops each segment it finishes, which
 * also closes that segment's file. Appending has to end before the length is announced, because
 * total_ is that length.
 */
#include "lib/upload_body.h"

#include <QFile>

#include <cstring>

UploadBody::UploadBody(QObject* parent) : QIODevice(parent) {}

UploadBody::~UploadBody() = default;

void UploadBody::append(const QByteArray& bytes)
{
    Segment segment;
    segment.bytes = bytes;
    segment.length = bytes.size();
    total_ += segment.length;
    segments_.push_back(std::move(segment));
}

bool UploadBody::append_file(const QString& path, QString* error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 : %2").arg(file->errorString(), path);
        return false;
    }
    // The length is fixed here: bytes added to the file later are not sent.
    Segment segment;
    segment.length = file->size();
    segment.file = std::move(file);
    total_ += segment.length;
    segments_.push_back(std::move(segment));
    return true;
}

bool UploadBody::open_for_upload()
{
    // Unbuffered keeps QIODevice from reading ahead, which would make handed_out_ count bytes
    // nobody has taken yet.
    return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 UploadBody::bytesAvailable() const
{
    return total_ - handed_out_ + QIODevice::bytesAvailable();
}

qint64 UploadBody::readData(char* data, qint64 max_size)
{
    qint64 done = 0;
    while (done < max_size && current_ < segments_.size()) {
        Segment& segment = segments_[current_];
        // With segments of 3 and 5 bytes and max_size 6, the first pass takes 3 and the second
        // min(6 - 3, 5 - 0) = 3.
        const qint64 want = qMin(max_size - done, segment.length - offset_);
        qint64 got = want;
        if (segment.file && want > 0) {
            got = segment.file->read(data + done, want);
            if (got <= 0) {
                // The file shrank after its length was announced: the body can no longer be what was promised.
                setErrorString(QStringLiteral("%1 : %2").arg(segment.file->errorString(), segment.file->fileName()));
                return -1;
            }
        } else if (!segment.file && want > 0) {
            std::memcpy(data + done, segment.bytes.constData() + offset_, size_t(want));
        }
        done += got;
        offset_ += got;
        // An empty segment gets here with nothing copied and is passed over.
        if (offset_ == segment.length) {
            segment = Segment{};
            ++current_;
            offset_ = 0;
        }
    }
    handed_out_ += done;
    // A sequential device says "no more, ever" with -1; 0 would mean "wait for more".
    return done > 0 || max_size == 0 ? done : -1;
}

qint64 UploadBody::writeData(const char* /*data*/, qint64 /*size*/)
{
    return -1;
}
