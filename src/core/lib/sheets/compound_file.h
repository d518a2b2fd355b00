#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// A reader of the compound file format ([MS-CFB], versions 3 and 4) that an .xls lives in: finds a
// stream of the root storage by name and returns its bytes. Every sector chain is checked: out of range,
// looping or shorter than the stream's size is a SheetError. `file` must outlive the reader and its
// streams.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& file);

    // The stream's bytes, or nullopt when the root storage has no stream of that name (ignoring case). A
    // stream stored in consecutive sectors shares the file's bytes: it is valid as long as they are.
    std::optional<QByteArray> stream(const QString& name) const;

private:
    struct Entry {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    quint32 sector_count() const;
    const char* sector(quint32 index) const;
    QByteArray chain(quint32 start, quint64 size, bool mini) const;

    const QByteArray& file_;
    int sector_shift_ = 9;
    int mini_shift_ = 6;
    quint32 mini_cutoff_ = 4096;
    std::vector<quint32> fat_;
    std::vector<quint32> mini_fat_;
    std::vector<Entry> entries_;
    QByteArray mini_stream_;
};
