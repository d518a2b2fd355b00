#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

class QFile;

// A request body that the network stack reads once, front to back, and can never rewind.
// When a connection closes before the reply, Qt sends the request again by itself, up to three more
// times, and rewinds the body for that. This body refuses to be rewound, so Qt fails the request with
// ContentReSendError instead: a POST reaches the service at most once.
class UploadBody : public QIODevice {
public:
    explicit UploadBody(QObject* parent = nullptr);
    ~UploadBody() override;

    void append(const QByteArray& bytes);
    // Opens the file now and reads it while the upload goes; false, with *error set, when it cannot be opened.
    bool append_file(const QString& path, QString* error);
    // Ends the appending and opens the body for the upload.
    bool open_for_upload();

    // The whole length, for the Content-Length header.
    qint64 length() const { return total_; }
    // True once any byte has been handed to the network stack: from then on the service may have the request.
    bool handed_out() const { return handed_out_ > 0; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool reset() override { return false; }

protected:
    qint64 readData(char* data, qint64 max_size) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    struct Segment {
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        qint64 length = 0;
    };
    std::vector<Segment> segments_;
    size_t current_ = 0;
    qint64 offset_ = 0; // within the current segment
    qint64 total_ = 0;
    qint64 handed_out_ = 0;
};
