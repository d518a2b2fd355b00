/*
 * Builds a fixed-size dialog with three picture slots on the left and one large preview on the
 * right. The slots' contents live in the draft's two lists, which the window holds by reference
 * and the frames change through it. Thumbnail and preview both start from the local path of a slot
 * and decode the file anew, so neither keeps a picture that could differ from the lists. A frame
 * writes the lists first and then asks the window to redraw.
 */
#include "lib/mmsfileupload/image_window.h"

#include "lib/message_draft.h"
#include "lib/mmsfileupload/thumb_frame.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
const QString kPreviewText = QStringLiteral("이미지를 선택하세요");
}

// The draft must outlive the window, since filename and image_paths are references into it.
ImageWindow::ImageWindow(MessageDraft* draft)
    : QDialog(draft->draft_widget()), usercode(draft->draft_usercode()), filename(draft->picture_names()),
      image_paths(draft->picture_paths())
{
    setObjectName(QStringLiteral("image_window"));
    setWindowTitle(QStringLiteral("Tevano 이미지 첨부하기"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(800, 600);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("thumb_column"));
    column->setAttribute(Qt::WA_StyledBackground, true);
    auto* thumbs = new QVBoxLayout(column);
    thumbs->setContentsMargins(10, 10, 10, 10);
    thumbs->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        // The position in thumb_frames equals the frame's index, which update_thumbnail relies on.
        // Adding the frame to the layout makes the column its parent widget, so it reaches the
        // window through its own pointer.
        auto* frame = new ThumbFrame(i, this);
        thumb_frames.push_back(frame);
        thumbs->addWidget(frame, 0, Qt::AlignHCenter);
    }
    thumbs->addStretch();
    layout->addWidget(column);

    preview_label = new QLabel(kPreviewText, this);
    preview_label->setObjectName(QStringLiteral("preview_label"));
    preview_label->setFixedSize(670, 580);
    preview_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(preview_label, 1, Qt::AlignCenter);

    // Slots filled before this window opened are drawn again; value() reads a missing entry as
    // empty.
    for (int i = 0; i < 3; ++i) {
        if (!image_paths.value(i).isEmpty())
            update_thumbnail(i);
    }
}

QImage ImageWindow::decoded(const QString& path, QString* error)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        if (error)
            *error = reader.errorString() + QStringLiteral(" : ") + path;
        return QImage();
    }
    return picture.convertToFormat(QImage::Format_RGB888);
}

// A 1300 x 1000 picture shrinks to 650 x 500 and is drawn at (0, 25); a 100 x 50 one keeps its
// size and lands at (275, 250).
QImage ImageWindow::preview_image(const QImage& picture)
{
    QImage fitted = picture;
    if (picture.width() > preview_width || picture.height() > preview_height)
        fitted = picture.scaled(preview_width, preview_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage canvas(preview_width, preview_height, QImage::Format_RGB888);
    canvas.fill(QColor(51, 51, 51));
    QPainter painter(&canvas);
    painter.drawImage((preview_width - fitted.width()) / 2, (preview_height - fitted.height()) / 2, fitted);
    painter.end();
    return canvas;
}

// An empty slot or an index out of range returns false and leaves *error untouched; it is set only
// for a filled slot.
bool ImageWindow::update_thumbnail(int index, QString* error)
{
    ThumbFrame* frame = thumb_frames.value(index);
    const QString path = image_paths.value(index);
    if (!frame || path.isEmpty())
        return false;
    QString why;
    QImage picture;
    if (!QFileInfo::exists(path))
        why = QStringLiteral("파일이 없습니다 : ") + path;
    else
        picture = decoded(path, &why);
    // A missing file leaves picture null too, so both failures end here.
    if (picture.isNull()) {
        // The upload is still named in the send, so the slot must not look empty.
        frame->show_placeholder(QFileInfo(path).fileName());
        if (error)
            *error = why;
        return false;
    }
    frame->show_picture(picture.scaled(ThumbFrame::thumb_width, ThumbFrame::thumb_height, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation));
    return true;
}

void ImageWindow::show_preview(int index)
{
    const QString path = image_paths.value(index);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QImage picture = decoded(path, nullptr);
    if (picture.isNull())
        return;
    preview_label->setText(QString());
    preview_label->setPixmap(QPixmap::fromImage(preview_image(picture)));
}

void ImageWindow::clear_preview()
{
    // A QLabel holds either a pixmap or a text and the later call replaces the earlier, so the
    // text comes last.
    preview_label->setPixmap(QPixmap());
    preview_label->setText(kPreviewText);
}
