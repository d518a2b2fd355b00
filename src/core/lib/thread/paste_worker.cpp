#include "lib/thread/paste_worker.h"

PasteWorker::PasteWorker(QString text, QObject* parent) : QObject(parent), text_(std::move(text))
{
    qRegisterMetaType<QVector<RecipientPair>>();
    qRegisterMetaType<QVector<ExcludedEntry>>();
}

void PasteWorker::run()
{
    RecipientBatch batch = parse_pasted_recipients(text_);
    text_.clear();
    emit excluded_found(batch.excluded);
    emit finished(batch.rows, batch.phone_count, batch.total_count);
}
