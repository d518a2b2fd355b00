/*
 * Reads the merge file on its own thread, hands it to the optional callback, then emits the
 * result, or else a stop or an error.
 */
#include "lib/thread/merge_loader_thread.h"

#include "lib/thread/sheet_reading.h"

MergeLoaderThread::MergeLoaderThread(QString file_path, QObject* parent)
    : QThread(parent), file_path_(std::move(file_path))
{
    qRegisterMetaType<MergeFile>();
}

void MergeLoaderThread::run()
{
    run_sheet_reading(
        [this] {
            const MergeFile file = read_merge_file(file_path_);
            // An exception thrown by the callback is reported like one from the read, and loaded()
            // is then not sent.
            if (after_read_)
                after_read_(file);
            emit loaded(file);
        },
        [this] { emit stopped(); }, [this](const QString& message) { emit error(message); });
}
