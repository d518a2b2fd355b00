/*
 * Parses the pasted text in one run and emits the excluded lines and then the result, or only the
 * stop.
 */
#include "lib/thread/paste_worker.h"

#include "lib/thread/work_stop.h"

PasteWorker::PasteWorker(QString text, QObject* parent) : QObject(parent), text_(std::move(text))
{
    qRegisterMetaType<QVector<RecipientRow>>();
    qRegisterMetaType<QVector<ExcludedEntry>>();
}

void PasteWorker::run()
{
    RecipientBatch batch;
    try {
        batch = parse_pasted_rows(text_);
    } catch (const WorkStopped&) {
        // Both ways out drop the text, so a second run() would find it empty.
        text_.clear();
        emit stopped();
        return;
    }
    text_.clear();
    emit excluded_found(batch.excluded);
    emit finished(batch.compact, batch.phone_count, batch.total_count);
}
