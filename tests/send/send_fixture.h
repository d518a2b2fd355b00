#pragma once

#include "devserver_client.h"
#include "test_support.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class MainWindow;
class MessagePanelLeft;
class MessagePanelRight;

// The signed-in client of one test account, reached as a user reaches it: through the login window.
class SignedInClient {
public:
    // Logs in through a new login window; window() is null when that failed.
    explicit SignedInClient(const DevAccount& account);
    ~SignedInClient();

    MainWindow* window() const { return window_; }
    MessagePanelLeft* left() const;
    MessagePanelRight* right() const;

private:
    QPointer<MainWindow> window_;
};

// Answers the dialogs a send opens: pastes `paste_text` into the paste dialog, keeps the preview's
// samples, and accepts the confirmation when `confirm` is set. Message boxes are recorded as usual.
class SendDialogs : public ModalRecorder {
public:
    SendDialogs();
    QString paste_text;
    bool confirm = true;
    QStringList preview_samples;
    QStringList preview_lines;
    QStringList preview_titles; // the title above each sample
    QStringList preview_bytes;  // each sample's byte figure, as its label shows it
    QStringList confirm_lines;
    QString confirm_title; // null when the confirmation shows no title
    int confirmations = 0;
    // Set: a box asking "예" or "아니오" is answered so; unset: its first button, as every box.
    std::optional<bool> question_yes;
    QStringList questions;         // the questions asked, as the user reads them
    QStringList question_defaults; // each question's default button (what Enter answers)
    // Message box texts as the user reads them.
    QStringList plain_texts() const;
};
