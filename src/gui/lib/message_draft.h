#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What the saved-messages window and the picture window reach of the message being written; the
// composition panel is one. They open over its widget and change only what is named here.
class MessageDraft {
public:
    virtual ~MessageDraft() = default;

    // The widget the windows open over.
    virtual QWidget* draft_widget() = 0;
    // The account the message is written for.
    virtual QString draft_usercode() const = 0;
    // Puts a saved message's title and text in; the draft measures both by its own rules.
    virtual void put_message(const QString& title, const QString& text) = 0;
    // Per MMS picture slot (0 to 2): the file name the service gave the upload, and the local file. They
    // are the draft's own lists, so what is uploaded in the window stays after it closes.
    virtual QStringList& picture_names() = 0;
    virtual QStringList& picture_paths() = 0;
};
