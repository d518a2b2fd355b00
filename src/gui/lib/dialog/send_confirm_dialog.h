#pragma once

#include "lib/send_summary.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The last question before a send: the send's details and the sender's legal duties.
class SendConfirmDialog : public QDialog {
    Q_OBJECT
public:
    SendConfirmDialog(const SendSummary& summary, int count, QWidget* parent);

    // An LMS's or MMS's title, above the details; null for an SMS.
    QLabel* title_label = nullptr;
    QList<QLabel*> info_labels;
    QLabel* notice_label = nullptr;
    QPushButton* send_button = nullptr;
    QPushButton* cancel_button = nullptr;
};
