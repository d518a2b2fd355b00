#pragma once

#include "lib/send_summary.h"

#include <QDialog>
#include <QStringList>

class KoreanLineEdit;
class KoreanPlainTextEdit;
class QLabel;
class QPushButton;

// "발송전 미리보기": up to three messages as their recipients will read them, and the send's details.
class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    // test_number fills the test-send row's field: the chosen sender number.
    PreviewDialog(QWidget* parent, const QStringList& samples, int count, const SendSummary& summary,
                  const QString& test_number = QString());

    // An LMS's or MMS's title above each sample; none for an SMS.
    QList<QLabel*> title_labels;
    QList<KoreanPlainTextEdit*> sample_boxes;
    // A merge send's byte count under each sample.
    QList<QLabel*> byte_labels;
    QList<QLabel*> info_labels;
    KoreanLineEdit* test_number_edit = nullptr;
    QPushButton* test_send_button = nullptr;
    QPushButton* close_button = nullptr;

signals:
    // "테스트 발송" with the number in the field.
    void test_send_requested(const QString& number);
};
