#pragma once

#include <QWidget>

// The window that keeps the idle countdown: a click or key press anywhere in it, or in one of its web pages,
// restarts the countdown.
class UserActivitySink {
public:
    virtual void note_user_activity() = 0;

protected:
    ~UserActivitySink() = default;
};

// Tells the window of within, when it keeps the countdown, that the user did something there.
inline void note_user_activity(QWidget* within)
{
    if (auto* sink = within ? dynamic_cast<UserActivitySink*>(within->window()) : nullptr)
        sink->note_user_activity();
}
