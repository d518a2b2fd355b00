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

} // namespace

bool stop_requested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

bool stop_point_reached()
{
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
