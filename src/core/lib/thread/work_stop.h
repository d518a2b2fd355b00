#pragma once

#include <functional>

class QThread;

// Long work (a file read, a paste, an address-book result) stops at its next row or chunk once the thread
// it runs on has been asked to (QThread::requestInterruption): it calls stop_point() at every row or chunk,
// which then throws WorkStopped. The worker catches it and reports that it stopped; nothing it had read
// reaches the list. On the application's main thread nothing ever stops.

// Thrown by stop_point(); deliberately no std::exception, so that no "any failure" handler takes it.
struct WorkStopped {};

// True when the current thread has been asked to stop.
bool stop_requested();
// Throws WorkStopped when the current thread has been asked to stop.
void stop_point();
// The same stop point for work that must not throw (a piece of a download, read inside the network's event
// loop): true when the thread has been asked to stop.
bool stop_point_reached();

// While it lives, the stop points of the thread that made it answer for `owner`'s stop: a helper thread doing
// a part of a worker's work stops with the worker.
class StopFollows {
public:
    explicit StopFollows(const QThread* owner);
    ~StopFollows();
    StopFollows(const StopFollows&) = delete;
    StopFollows& operator=(const StopFollows&) = delete;

private:
    const QThread* before_;
};
// The thread whose stop the current thread's stop points answer for.
const QThread* stop_owner();

// Tests hold a worker at a stop point with this: it runs at every stop point off the main thread, before
// the question is asked. Empty removes it. Change it only while no work runs.
void set_stop_point_probe(std::function<void()> probe);
