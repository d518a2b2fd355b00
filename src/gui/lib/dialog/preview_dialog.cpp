#include "lib/dialog/preview_dialog.h"

#include "config/kor.h"
#include "lib/font_manager.h"
#include "lib/send_counts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PreviewDialog::PreviewDialog(QWidget* parent, const QStringList& samples, int count, const SendSummary& summary,
                             const QString& test_number)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("preview_dialog"));
    setWindowTitle(QStringLiteral("Tevano 미리보기"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(600, 600);

    auto* layout = new QVBoxLayout(this);
    auto* sample_row = new QHBoxLayout;
    const MergeBytes& bytes = summary.merge;
    for (const QString& sample : samples.mid(0, 3)) {
        auto* column = new QVBoxLayout;
        if (const QString title = send_title_line(summary); !title.isEmpty()) {
            auto* label = new QLabel(title, this);
            label->setTextFormat(Qt::PlainText);
            label->setFont(FontManager::get_font(10, QStringLiteral("BOLD")));
            label->setFixedWidth(230);
            label->setWordWrap(true);
            column->addWidget(label);
            title_labels << label;
        }
        auto* box = new KoreanPlainTextEdit(this);
        box->setObjectName(QStringLiteral("sample_box"));
        box->setPlainText(sample);
        box->setReadOnly(true);
        box->setFixedWidth(230);
        column->addWidget(box, 1);
        sample_boxes << box;
        if (bytes.limit > 0) {
            const int n = bytes.samples.value(sample_boxes.size() - 1, -1);
            const bool bad = n < 0 || n > bytes.limit;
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

    // One message to the user's own phone before the whole job goes out.
    auto* test_row = new QHBoxLayout;
    auto* test_label = new QLabel(QStringLiteral("테스트 수신번호"), this);
    test_label->setFont(FontManager::get_font(10));
    test_row->addWidget(test_label);
    test_number_edit = new KoreanLineEdit(this);
    test_number_edit->setObjectName(QStringLiteral("test_number_edit"));
    test_number_edit->setFont(FontManager::get_font(10));
    test_number_edit->setFixedSize(160, 28);
    test_number_edit->setText(test_number);
    test_row->addWidget(test_number_edit);
    test_send_button = new QPushButton(QStringLiteral("테스트 발송"), this);
    test_send_button->setObjectName(QStringLiteral("test_send_button"));
    test_send_button->setFixedHeight(28);
    test_send_button->setCursor(Qt::PointingHandCursor);
    test_send_button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; padding: 0px 12px;"
                                                   " background-color: #1ac1c1; }"));
    connect(test_send_button, &QPushButton::clicked, this,
            [this] { emit test_send_requested(test_number_edit->text().trimmed()); });
    test_row->addWidget(test_send_button);
    test_row->addStretch();
    layout->addLayout(test_row);

    close_button = new QPushButton(QStringLiteral("닫기"), this);
    close_button->setObjectName(QStringLiteral("close_button"));
    close_button->setFixedSize(300, 30);
    close_button->setCursor(Qt::PointingHandCursor);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close_button, 0, Qt::AlignHCenter);
}
