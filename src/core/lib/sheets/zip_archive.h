#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

struct zip;
struct zip_error;
struct zip_source;

// A read-only zip archive over a file read through QFile as needed (so any Unicode name opens) or over
// bytes in memory. Inflating stops with a SheetError past the part-size limit or at a compression ratio
// no real document reaches, so a zip bomb costs neither memory nor much time.
class ZipArchive {
public:
    explicit ZipArchive(const QString& path);
    explicit ZipArchive(QByteArray bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The stored name of an entry, found exactly or else ignoring case; "" when there is none.
    QString find(const QString& name) const;
    bool contains(const QString& name) const { return !find(name).isEmpty(); }

    // The inflated size the archive declares for an entry (a hint only: a hostile archive may lie).
    qint64 declared_size(const QString& name) const;
    // The inflated bytes of an entry, at most max_bytes of them (more is a SheetError).
    QByteArray read(const QString& name, qint64 max_bytes) const;
    // Inflates an entry piece by piece: `sink(data, size)` gets each piece in order.
    void stream(const QString& name, const std::function<void(const char*, std::size_t)>& sink) const;

    zip* handle() const { return zip_; }

private:
    void open_source(const void* data, qint64 size);
    void open_archive(zip_source* source, zip_error& error);

    QFile file_;
    QByteArray bytes_;
    zip* zip_ = nullptr;
};
