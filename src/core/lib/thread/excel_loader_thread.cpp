/*
 * Reads the recipient file on its own thread and emits the excluded rows and then the result, or
 * else a stop or an error.
 */
#include "lib/thread/excel_loader_thread.h"

#include "lib/sheets/sheet_files.h"
#include "lib/thread/sheet_reading.h"

ExcelLoaderThread::ExcelLoaderThread(QString file_path, QObject* parent)
    : QThread(parent), file_path_(std::move(file_path))
{
    // Signals queued to another thread carry copies of their arguments, which needs these types
    // registered at run time.
    qRegisterMetaType<QVector<RecipientPair>>();
    qRegisterMetaType<QVector<RecipientRow>>();
    qRegisterMetaType<QVector<ExcludedEntry>>();
}

void ExcelLoaderThread::run()
{
    run_sheet_reading(
        [this] {
            const RecipientBatch list = read_recipient_list(file_path_);
            emit excluded_found(list.excluded);
            emit finished(list.compact, list.phone_count, list.total_count);
        },
        [this] { emit stopped(); }, [this](const QString& message) { emit error(message); });
}
