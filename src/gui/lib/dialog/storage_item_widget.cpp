/*
 * Shows one saved message as an editable card and carries out its three actions: put the text into
 * the draft, save the edit, delete the message. The card sends its requests through the parent
 * dialog's session, with that dialog's account code and timeout, so it needs the dialog for as
 * long as it lives. Edits stay in the two fields until the edit request sends them. A successful
 * delete makes the dialog reload, which replaces all cards, this one included. Typing in the
 * content field updates the byte count and may bring up a warning.
 */
#include "lib/dialog/storage_item_widget.h"

#include "config/kor.h"
#include "config/logger.h"
#include "lib/dialog/storage_dialog.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "lib/message_draft.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QPushButton* card_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // The role is common to the three buttons for styling; the object name identifies each one.
    button->setProperty("role", QStringLiteral("card_button"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Of the item, only mymsgcode is kept as a member; title and content live on in the fields, where
// the user may change them.
StorageItemWidget::StorageItemWidget(const SavedMessage& item, StorageDialog* parent_dialog)
    : QFrame(parent_dialog), mymsgcode(item.mymsgcode), parent_dialog(parent_dialog)
{
    setFixedSize(255, 290);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("storage_box"));
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(5, 5, 5, 5);
    box_layout->setSpacing(0);

    title_edit = new KoreanLineEdit(box);
    title_edit->setObjectName(QStringLiteral("title_edit"));
    title_edit->setMaxLength(40);
    title_edit->setFixedHeight(30);
    title_edit->setText(item.title);
    box_layout->addWidget(title_edit);

    content_edit = new KoreanPlainTextEdit(box);
    content_edit->setObjectName(QStringLiteral("content_edit"));
    content_edit->document()->setDocumentMargin(5);
    content_edit->setPlainText(item.content);
    box_layout->addWidget(content_edit, 1);

    byte_label = new QLabel(QStringLiteral("0 bytes"), box);
    byte_label->setObjectName(QStringLiteral("byte_label"));
    byte_label->setTextFormat(Qt::RichText);
    byte_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box_layout->addWidget(byte_label);
    layout->addWidget(box, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(5);
    btn_input = card_button(QStringLiteral("입력"), QStringLiteral("btn_input"), this);
    btn_edit = card_button(QStringLiteral("수정"), QStringLiteral("btn_edit"), this);
    btn_delete = card_button(QStringLiteral("삭제"), QStringLiteral("btn_delete"), this);
    buttons->addWidget(btn_input);
    buttons->addWidget(btn_edit);
    buttons->addWidget(btn_delete);
    layout->addLayout(buttons);

    connect(btn_input, &QPushButton::clicked, this, &StorageItemWidget::input_content_msg);
    connect(btn_edit, &QPushButton::clicked, this, &StorageItemWidget::send_edit_request);
    connect(btn_delete, &QPushButton::clicked, this, &StorageItemWidget::send_delete_request);
    // Connected after the text was put in, so filling the field does not run set_bytes before
    // unsendable_ has its starting value.
    connect(content_edit, &QPlainTextEdit::textChanged, this, &StorageItemWidget::set_bytes);

    // What the service holds is not a change the user made: it is measured, not warned about.
    adds_unsendable(content_edit->toPlainText(), &unsendable_);
    // The connection has seen no change yet, so the first count has to be asked for here.
    set_bytes();
    // Runs once the event loop is back and moves the cursor to the front, so a long title shows
    // its beginning. With title_edit as the context object, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, title_edit, [edit = title_edit] { edit->setCursorPosition(0); });
}

// Runs at each change of the content. unsendable_ carries what was found from one call to the
// next, so the warning depends on the earlier text as well as the present one.
void StorageItemWidget::set_bytes()
{
    const QString text = content_edit->toPlainText();
    if (adds_unsendable(text, &unsendable_))
        show_custom_warning(unsendable_text_warning(text));
    // Without a count the label keeps its previous text.
    if (const auto count = get_byte_count(content_edit))
        byte_label->setText(QStringLiteral("<span style='color:red'>%1</span> bytes").arg(*count));
}

void StorageItemWidget::input_content_msg()
{
    // Hands over the fields as they are now, including edits not yet saved to the service. Without
    // a draft the button does nothing, and the dialog stays open either way.
    if (MessageDraft* draft = parent_dialog->draft())
        draft->put_message(title_edit->text(), content_edit->toPlainText());
}

void StorageItemWidget::send_edit_request()
{
    // mymsgcode tells the service which message to change; title and content go as they stand in
    // the fields.
    const ServiceReply reply = post_service_call(*parent_dialog->session, QStringLiteral("/flatformconn/mymsg.php"),
                                                 {{QStringLiteral("mode"), QStringLiteral("edit")},
                                                  {QStringLiteral("usercode"), parent_dialog->usercode},
                                                  {QStringLiteral("mymsgcode"), mymsgcode},
                                                  {QStringLiteral("title"), title_edit->text()},
                                                  {QStringLiteral("msg"), content_edit->toPlainText()}},
                                                 parent_dialog->request_timeout_ms);
    if (reply.ok()) {
        show_custom_warning(QStringLiteral("수정이 완료 되었습니다."));
        return;
    }
    // A refusal is an answer from the service and gets its own message; the other failures go on
    // to the lines below.
    if (reply.outcome == ServiceReply::Outcome::Refused) {
        show_custom_warning(QStringLiteral("수정 실패 되었습니다."));
        return;
    }
    // Status 0 or 200 means the failure was not an HTTP error status, so the reason is in
    // reply.error and is logged. Other statuses bring up the warning without a log entry here.
    if (reply.status == 0 || reply.status == 200)
        log_error(QStringLiteral("[ERR] send_edit_request 요청 실패: ") + reply.error);
    // A failure is never silent: the card shows the edit the service did not keep.
    show_custom_warning(QStringLiteral("수정실패"));
}

void StorageItemWidget::send_delete_request()
{
    // Sent at the click without a question first; the code alone names the message, so unsaved
    // edits in the fields play no part.
    const ServiceReply reply = post_service_call(*parent_dialog->session, QStringLiteral("/flatformconn/mymsg.php"),
                                                 {{QStringLiteral("mode"), QStringLiteral("delete")},
                                                  {QStringLiteral("usercode"), parent_dialog->usercode},
                                                  {QStringLiteral("mymsgcode"), mymsgcode}},
                                                 parent_dialog->request_timeout_ms);
    if (reply.ok()) {
        // This card goes with the reload; it stays usable until control is back in the event loop.
        parent_dialog->load_data();
        // After a successful reload this card is hidden and due for deletion, so no member is used
        // from here on. If the reload failed, its own warning came first and the old cards, this
        // one included, are still shown.
        show_custom_warning(QStringLiteral("삭제 완료 되었습니다."));
        return;
    }
    if (reply.outcome == ServiceReply::Outcome::Refused) {
        show_custom_warning(QStringLiteral("삭제 실패 되었습니다."));
        return;
    }
    // Logged under the same condition as in send_edit_request.
    if (reply.status == 0 || reply.status == 200)
        log_error(QStringLiteral("[ERR] send_delete_request 요청 실패: ") + reply.error);
    // A failure is never silent: the card stays, and the user should know why.
    show_custom_warning(QStringLiteral("삭제실패"));
}
