#pragma once

#include "lib/recipients.h"

#include <QThread>

// Reads a recipient file (.csv, .xlsx, .xls) off the GUI thread into validated, de-duplicated pairs;
// requestInterruption() stops it at its next row or chunk.
class ExcelLoaderThread : public QThread {
    Q_OBJECT
public:
    explicit ExcelLoaderThread(QString file_path, QObject* parent = nullptr);

signals:
    // The rows left out, sent just before finished.
    void excluded_found(const QVector<ExcludedEntry>& excluded);
    // The class's own result, not QThread::finished: recipients, numbers before de-duplication, rows read.
    void finished(const QVector<RecipientRow>& rows, int phone_count, int total_count);
    void error(const QString& message);
    // Asked to stop, it stopped before a result: nothing else is sent.
    void stopped();

protected:
    void run() override;

private:
    QString file_path_;
};
