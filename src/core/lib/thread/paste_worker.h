#pragma once

#include "lib/recipients.h"

#include <QObject>

// Parses pasted spreadsheet lines off the GUI thread; its thread's requestInterruption() stops it at its
// next line.
class PasteWorker : public QObject {
    Q_OBJECT
public:
    explicit PasteWorker(QString text, QObject* parent = nullptr);

public slots:
    void run();

signals:
    // The lines left out, sent just before finished.
    void excluded_found(const QVector<ExcludedEntry>& excluded);
    void finished(const QVector<RecipientRow>& rows, int success_count, int total_count);
    // Asked to stop, it stopped before a result: nothing else is sent.
    void stopped();

private:
    QString text_;
};
