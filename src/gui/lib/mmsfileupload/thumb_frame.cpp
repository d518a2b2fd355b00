/*
 * Runs one picture slot from click to upload to removal. Whether the slot is filled is not stored
 * here: the window's image_paths entry at this index decides it for clicks and for the delete
 * button. The show_ methods change only the look, so whoever changes the lists must also call one
 * of them, directly or through the window's update_thumbnail. An upload writes the lists only
 * after the reply has passed each check, so a failed one leaves the slot as it was.
 */
#include "lib/mmsfileupload/thumb_frame.h"

#include "config/logger.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "lib/mmsfileupload/image_window.h"
#include "lib/modal.h"
#include "lib/service_call.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

namespace {
const QString kUploadError = QStringLiteral("업로드 오류 관리자에게 문의하세요.");
}

ThumbFrame::ThumbFrame(int index, ImageWindow* parent_window)
    : QFrame(parent_window), index(index), parent_window(parent_window), session(std::make_shared<HttpSession>())
{
    // Index 0 becomes "thumbFrame1". The name must be set before show_empty, whose style sheet
    // selects by it; a bare QFrame rule would also match the label, as QLabel is a QFrame.
    setObjectName(QStringLiteral("thumbFrame%1").arg(index + 1));
    setFixedSize(thumb_width, thumb_height);

    label = new QLabel(this);
    label->setObjectName(QStringLiteral("thumbLabel"));
    label->setGeometry(0, 0, thumb_width, thumb_height);
    label->setAlignment(Qt::AlignCenter);
    label->setCursor(Qt::PointingHandCursor);
    // The label covers the whole frame and receives the clicks, so they are caught by a filter on
    // it.
    label->installEventFilter(this);

    // Created after the label, so it is stacked above it and gets its own clicks. It ends at x =
    // 76, 4 px short of the slot's right edge.
    delete_button = new QPushButton(QStringLiteral("×"), this);
    delete_button->setObjectName(QStringLiteral("delete_button"));
    delete_button->setGeometry(52, 2, 24, 24);
    delete_button->setCursor(Qt::PointingHandCursor);
    delete_button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; font-weight: bold; border: none; border-radius: 12px;"
                       " background-color: rgba(220, 38, 38, 0.8); }"
                       "QPushButton:hover { background-color: rgba(185, 28, 28, 1); }"));
    delete_button->hide();
    connect(delete_button, &QPushButton::clicked, this, &ThumbFrame::on_delete_clicked);

    show_empty();
}

void ThumbFrame::show_empty()
{
    setStyleSheet(
        QStringLiteral("QFrame#%1 { background-color: #515151; border: 1px solid #6b6b6b; }").arg(objectName()));
    label->setPixmap(QPixmap());
    // Undoes the wrapping that show_placeholder turns on.
    label->setWordWrap(false);
    label->setText(QStringLiteral("+ 이미지 %1").arg(index + 1));
    label->setStyleSheet(QStringLiteral("QLabel { color: #CCCCCC; background: transparent; }"));
}

void ThumbFrame::show_picture(const QImage& thumbnail)
{
    setStyleSheet(QStringLiteral("QFrame#%1 { background-color: black; border: none; }").arg(objectName()));
    label->setText(QString());
    label->setStyleSheet(QStringLiteral("QLabel { background-color: black; }"));
    label->setPixmap(QPixmap::fromImage(thumbnail));
}

void ThumbFrame::show_placeholder(const QString& file_name)
{
    setStyleSheet(QStringLiteral("QFrame#%1 { background-color: black; border: none; }").arg(objectName()));
    label->setPixmap(QPixmap());
    // A long file name wraps within the slot.
    label->setWordWrap(true);
    label->setText(QStringLiteral("표시할 수 없는 이미지\n\n%1").arg(file_name));
    label->setStyleSheet(QStringLiteral("QLabel { color: #CCCCCC; background-color: black; font-size: 11px; }"));
}

// A press of any mouse button counts as a click, and returning true keeps the label from handling
// it as well.
bool ThumbFrame::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == label && event->type() == QEvent::MouseButtonPress) {
        on_label_click();
        return true;
    }
    return QFrame::eventFilter(obj, event);
}

void ThumbFrame::on_label_click()
{
    // A filled slot is never overwritten by a click; it has to be emptied first.
    if (!parent_window->image_paths.value(index).isEmpty()) {
        parent_window->show_preview(index);
        return;
    }
    FileDialogRequest request;
    request.parent = parent_window;
    request.title = QStringLiteral("이미지 선택");
    request.filter = QStringLiteral("Image Files (*.jpg *.jpeg )");
    const QString path = choose_file(request);
    if (!path.isEmpty())
        upload(path);
}

// Blocks until the reply is in or the window's time limit ends the call. Both lists must already
// have an entry at index, because operator[] does not add one as value() tolerates a missing one.
void ThumbFrame::upload(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        log_critical(QStringLiteral("[ERR] 이미지첨부 에러 : 파일을 읽을 수 없습니다 : ") + path);
        // The name is escaped because it is joined to markup: a file called "a&b.jpg" must not be
        // read as HTML.
        show_custom_warning(QStringLiteral("이미지 파일을 읽을 수 없습니다.<br />") + info.fileName().toHtmlEscaped());
        return;
    }
    // Sent as it is on disk: every limit on the picture is the service's, and reaches the user as its msg.
    const ServiceReply reply = post_service_upload(
        *session, QStringLiteral("/flatformconn/imgfile.php"),
        {{QStringLiteral("mode"), QStringLiteral("img")}, {QStringLiteral("usercode"), parent_window->usercode}},
        {FilePart{QStringLiteral("imgfile"), path, info.fileName(), QStringLiteral("image/jpeg")}},
        parent_window->request_timeout_ms);
    if (reply.outcome == ServiceReply::Outcome::Unknown) {
        // The service may keep the picture, but without its name the slot cannot use it.
        log_critical(QStringLiteral("[ERR] 이미지첨부 에러 : ") + reply.error);
        show_custom_warning(QStringLiteral("이미지 업로드 결과를 확인할 수 없습니다. 이미지를 다시 첨부해 주세요."));
        return;
    }
    // A status of 0 is let through and judged by the outcome checks below.
    if (reply.status != 0 && reply.status != 200) {
        log_warning(QStringLiteral("[WARN]서버 응답 오류: %1").arg(reply.status));
        show_custom_warning(kUploadError);
        return;
    }
    // The service's own message is preferred; the fixed text stands in when it sent none.
    if (reply.outcome == ServiceReply::Outcome::Refused) {
        log_info(QStringLiteral("업로드 실패"));
        const QString msg = reply.message();
        show_custom_warning(msg.isEmpty() ? QStringLiteral("업로드 실패") : rich_text_lines(msg));
        return;
    }
    // A missing key gives an undefined value, so isString() turns it down along with names of
    // another type.
    const QJsonValue name = reply.object.value(QStringLiteral("filename"));
    if (!reply.ok() || !name.isString() || name.toString().isEmpty()) {
        log_critical(QStringLiteral("[ERR] 이미지첨부 에러 : ") +
                     (reply.ok() ? QStringLiteral("응답에 filename이 없습니다") : reply.error));
        show_custom_warning(kUploadError);
        return;
    }
    // Name and path belong together and are set as a pair: the name is what the service knows the
    // picture by, the path is what thumbnail and preview read.
    parent_window->filename[index] = name.toString();
    parent_window->image_paths[index] = path;
    QString error;
    // Failing to draw does not undo the upload. The slot stays filled, shows the placeholder, and
    // the reason goes to the log.
    if (!parent_window->update_thumbnail(index, &error))
        log_critical(QStringLiteral("[ERR] 이미지첨부 에러 : ") + error);
    parent_window->show_preview(index);
}

void ThumbFrame::on_delete_clicked()
{
    QMessageBox box(parent_window);
    box.setWindowTitle(QStringLiteral("Tevano 이미지 삭제"));
    box.setText(QStringLiteral("이 이미지를 삭제하시겠습니까?"));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::NoIcon);
    QPushButton* yes = box.addButton(QStringLiteral("예"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("아니오"), QMessageBox::NoRole);
    // Enter, Escape and closing the box all keep the picture; only a deliberate "예" removes it.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.setStyleSheet(QStringLiteral("QMessageBox { background-color: #f8fafc; }"
                                     "QLabel { color: #0f172a; font-size: 15px; qproperty-alignment: AlignLeft; }"
                                     "QPushButton { background-color: #454545; color: white; font-size: 13px;"
                                     " padding: 5px 18px; border: 1px solid #CCCCCC; margin: 0px 10px; }"));
    run_modal(box);
    // The clicked button is compared because the result of a message box with custom buttons is
    // not a standard button code. A modal handler must therefore click "예" to confirm.
    if (box.clickedButton() != yes)
        return;
    // The strings are emptied but the entries stay, so the other slots keep their positions. No
    // request goes to the service.
    parent_window->filename[index].clear();
    parent_window->image_paths[index].clear();
    show_empty();
    // The pointer may still be over the slot, with no leave event to hide the button.
    delete_button->hide();
    // The preview is reset whichever slot's picture it was showing.
    parent_window->clear_preview();
}

void ThumbFrame::enterEvent(QEvent* event)
{
    if (!parent_window->image_paths.value(index).isEmpty())
        delete_button->show();
    QFrame::enterEvent(event);
}

void ThumbFrame::leaveEvent(QEvent* event)
{
    // Moving onto the "×" does not trigger this, since a child widget counts as inside the frame.
    delete_button->hide();
    QFrame::leaveEvent(event);
}
