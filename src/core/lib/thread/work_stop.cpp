/*
 * Decides whether the current thread's work should stop by asking a thread for its interruption
 * flag. A thread-local pointer names the thread to ask; StopFollows sets it and puts the former
 * value back, so scopes can nest. The throwing stop point is built on the one that returns a bool,
 * which runs the test probe first.
 */
#include "lib/thread/work_stop.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {

std::function<void()>& probe_slot()
{
    static std::function<void()> probe;
    return probe;
}

// Read at every stop point; the probe itself only while it is set.
std::atomic_bool g_probe_set{false};

thread_local const QThread* t_owner = nullptr;

} // namespace

StopFollows::StopFollows(const QThread* owner) : before_(t_owner)
{
    t_owner = owner;
}

StopFollows::~StopFollows()
{
    t_owner = before_;
}

const QThread* stop_owner()
{
    // Without a StopFollows, or with one given null, a thread answers for itself.
    return t_owner ? t_owner : QThread::currentThread();
}

bool stop_requested()
{
    return stop_owner()->isInterruptionRequested();
}

bool stop_point_reached()
{
    // The acquire pairs with the release store in the setter: a thread that sees the flag also
    // sees the probe.
    if (g_probe_set.load(std::memory_order_acquire)) {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            probe_slot()();
    }
    return stop_requested();
}

void stop_point()
{
    if (stop_point_reached())
        throw WorkStopped();
}

void set_stop_point_probe(std::function<void()> probe)
{
    g_probe_set.store(false, std::memory_order_release);
    probe_slot() = std::move(probe);
    if (probe_slot())
        g_probe_set.store(true, std::memory_order_release);
}
