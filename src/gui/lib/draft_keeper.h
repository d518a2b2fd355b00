#pragma once

#include "lib/draft_file.h"

#include <QObject>
#include <QTimer>

class MessagePanelLeft;

// Keeps the message of one composition panel in the account's draft file while it watches: at most once a
// second while the user writes, and at once when the window goes.
class DraftKeeper : public QObject {
    Q_OBJECT
public:
    explicit DraftKeeper(MessagePanelLeft* panel);

    // The least time between two writes while the user writes.
    static constexpr int kIntervalMs = 1000;
    // For tests: the writes that begin from now on in this process wait at most ms (0 restores the second).
    static void limit_interval_for_tests(int ms);

    // Asks whether a draft left by an earlier run is to be restored ("예" puts it in the panel, "아니오"
    // deletes it), then watches the panel. Without a draft it only starts watching.
    void offer_restore();
    // Writes what is pending and watches no more: the panel is left behind.
    void stop();
    // Writes what is pending now.
    void flush();
    // The message went out: the file goes, and only a later change writes a new one.
    void forget();

    bool watching() const { return watching_; }

private:
    void changed();
    void write();

    MessagePanelLeft* panel_;
    QString usercode_;
    QTimer timer_;
    bool watching_ = false;
};
