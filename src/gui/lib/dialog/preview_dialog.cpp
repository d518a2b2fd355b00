/*
 * Lays out read-only sample messages side by side, with the send's details and a close button
 * below them. Everything is built in the constructor from its arguments, and nothing is refreshed
 * later. The byte counts come ready-made in the summary and are matched to the samples by
 * position.
 */
#include "lib/dialog/preview_dialog.h"

#include "config/kor.h"
#include "lib/font_manager.h"
#include "lib/send_counts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PreviewDialog::PreviewDialog(QWidget* parent, const QStringList& samples, int count, const SendSummary& summary)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(QStringLiteral("Tevano 미리보기"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(QStringLiteral("QDialog#PreviewDialog { background-color: #edf2f8; }"));
    resize(600, 600);

    auto* layout = new QVBoxLayout(this);
    auto* sample_row = new QHBoxLayout;
    const MergeBytes& bytes = summary.merge;
    // At most three samples are shown; a shorter list gives fewer columns and an empty one gives
    // none.
    for (const QString& sample : samples.mid(0, 3)) {
        auto* column = new QVBoxLayout;
        auto* box = new KoreanPlainTextEdit(this);
        box->setPlainText(sample);
        box->setReadOnly(true);
        box->setFixedWidth(230);
        box->setStyleSheet(QStringLiteral(
            "QPlainTextEdit { background-color: white; border: 1px solid #d9e0e9; border-radius: 3px; }"));
        column->addWidget(box, 1);
        sample_boxes << box;
        // Without a positive limit there is nothing to compare with, so no byte label is made and
        // byte_labels stays empty.
        if (bytes.limit > 0) {
            // The box was appended just above, so size minus 1 is this sample's index. A sample
            // without a measurement yields -1, which is shown as not measurable and in red. With a
            // limit of 90, a count of 90 is still grey and 91 is red.
            const int n = bytes.samples.value(sample_boxes.size() - 1, -1);
            const bool bad = n < 0 || n > bytes.limit;
            // This name hides the constructor's count inside the block; send_info_lines below
            // still gets the parameter.
            const QString count = n < 0 ? QStringLiteral("측정 불가") : with_thousands(n);
            auto* label = new QLabel(
                QStringLiteral("<span style='color:%1'>%2</span> / %3 바이트")
                    .arg(bad ? QStringLiteral("red") : QStringLiteral("#333"), count, with_thousands(bytes.limit)),
                this);
            label->setTextFormat(Qt::RichText);
            label->setFont(FontManager::get_font(10));
            label->setAlignment(Qt::AlignRight);
            column->addWidget(label);
            byte_labels << label;
        }
        sample_row->addLayout(column);
    }
    layout->addLayout(sample_row, 1);

    auto* info = new QVBoxLayout;
    info->setAlignment(Qt::AlignTop);
    for (const QString& line : send_info_lines(summary, count, false)) {
        auto* label = new QLabel(line, this);
        label->setTextFormat(Qt::RichText);
        label->setFont(FontManager::get_font(10));
        info->addWidget(label);
        info_labels << label;
    }
    layout->addLayout(info);

    close_button = new QPushButton(QStringLiteral("닫기"), this);
    close_button->setFixedSize(300, 30);
    close_button->setCursor(Qt::PointingHandCursor);
    close_button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background-color: #424b5d; }"
                                               "QPushButton:hover { background-color: #000000; }"));
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close_button, 0, Qt::AlignHCenter);
}
