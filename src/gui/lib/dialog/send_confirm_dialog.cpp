/*
 * Asks for a final confirmation by showing an optional title, the details of the send, a fixed
 * notice and two buttons. The constructor builds all of it, and the dialog sends nothing itself:
 * the choice leaves it as the accepted or rejected result. The detail lines come from
 * send_info_lines, so their wording is not decided here.
 */
#include "lib/dialog/send_confirm_dialog.h"

#include "lib/font_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <QVBoxLayout>

namespace {

// The shared role property gives both buttons one style selector, while the object name tells them
// apart.
QPushButton* confirm_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("role", QStringLiteral("confirm_button"));
    button->setFixedSize(120, 40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SendConfirmDialog::SendConfirmDialog(const SendSummary& summary, int count, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("send_confirm_dialog"));
    setWindowTitle(QStringLiteral("Tevano 발송 확인"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    resize(450, 350);

    auto* layout = new QVBoxLayout(this);
    // When the summary gives no title line, no label is made and title_label stays null, so test
    // it before use.
    if (const QString title = send_title_line(summary); !title.isEmpty()) {
        title_label = new QLabel(title, this);
        // The title is shown as literal text: one containing <b> appears with its brackets instead
        // of turning bold.
        title_label->setTextFormat(Qt::PlainText);
        title_label->setFont(FontManager::get_font(10, QStringLiteral("BOLD")));
        title_label->setWordWrap(true);
        layout->addWidget(title_label);
    }
    for (const QString& line : send_info_lines(summary, count, true)) {
        auto* label = new QLabel(line, this);
        // The detail lines are read as rich text, unlike the title, so markup in them takes
        // effect.
        label->setTextFormat(Qt::RichText);
        label->setFont(FontManager::get_font(10));
        layout->addWidget(label);
        info_labels << label;
    }
    layout->addSpacing(10);
    notice_label = new QLabel(QStringLiteral("정말 메시지를 전송하시겠습니까?\n"
                                             "* 광고 문자는 반드시 (광고) 와 무료거부 표기를 지켜서 발송해야 하며\n"
                                             "  불법스팸(대출,도박,성인,약품 등)문자는 발송 불가합니다.\n"
                                             "  이를 어길 시 발생되는 모든 책임은 발송자 본인에게 있습니다."),
                              this);
    // Plain text keeps the line breaks and the two-space indents of the notice, which rich text
    // would collapse.
    notice_label->setTextFormat(Qt::PlainText);
    notice_label->setFont(FontManager::get_font(10));
    layout->addWidget(notice_label);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    send_button = confirm_button(QStringLiteral("발송하기"), QStringLiteral("send_button"), this);
    cancel_button = confirm_button(QStringLiteral("취소하기"), QStringLiteral("cancel_button"), this);
    connect(send_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(send_button);
    buttons->addWidget(cancel_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}
