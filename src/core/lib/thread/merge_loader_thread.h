#pragma once

#include "lib/sheets/sheet_files.h"

#include <QMetaType>
#include <QThread>

#include <functional>

Q_DECLARE_METATYPE(MergeFile)

// Reads the merge tab's file (.csv, .xlsx, .xls) off the GUI thread, as the tab shows it;
// requestInterruption() stops it at its next row or chunk.
class MergeLoaderThread : public QThread {
    Q_OBJECT
public:
    explicit MergeLoaderThread(QString file_path, QObject* parent = nullptr);

    // The caller's own work on the whole sheet, run on this thread once the file is read and before loaded(),
    // so that the window does not wait for it. Set before start().
    void set_after_read(std::function<void(const MergeFile&)> after_read) { after_read_ = std::move(after_read); }

signals:
    // The class's own result, not QThread::finished.
    void loaded(const MergeFile& file);
    void error(const QString& message);
    // Asked to stop, it stopped before a result: nothing else is sent.
    void stopped();

protected:
    void run() override;

private:
    QString file_path_;
    std::function<void(const MergeFile&)> after_read_;
};
