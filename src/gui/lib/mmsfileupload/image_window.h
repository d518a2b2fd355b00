#pragma once

#include "lib/service_call.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

class MessageDraft;
class QLabel;
class ThumbFrame;

// The three MMS picture slots and a large preview. The slots are the draft's own lists, so what is
// uploaded here stays in the draft after the window closes.
class ImageWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int preview_width = 650;
    static constexpr int preview_height = 550;

    explicit ImageWindow(MessageDraft* draft);

    QString usercode;
    QStringList& filename;
    QStringList& image_paths;
    QVector<ThumbFrame*> thumb_frames;
    QLabel* preview_label = nullptr;
    // Bound of each slot's upload.
    int request_timeout_ms = kServiceCallTimeoutMs;

    // The preview picture of a decoded image: shrunk to fit 650 x 550 if larger, centred on dark grey.
    static QImage preview_image(const QImage& picture);
    // Decoded as 8-bit RGB without applying the orientation tag; null with *error when it cannot be.
    static QImage decoded(const QString& path, QString* error);

public slots:
    // True when the slot's picture was drawn; a filled slot whose file cannot be shown gets a placeholder.
    bool update_thumbnail(int index, QString* error = nullptr);
    void show_preview(int index);
    // Back to the preview's text.
    void clear_preview();
};
