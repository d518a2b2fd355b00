#pragma once

#include <QScopeGuard>

#include <atomic>
#include <exception>
#include <thread>

// Runs beside(cancel) on a thread of its own while here() runs on the calling one, and returns once both
// have ended, with beside's exception if it had one. cancel is set when here() throws (a stop, a
// failure), for beside to end early; beside checks it, as stop_point only sees the calling thread's stop.
template <typename Beside, typename Here> void run_beside(Beside beside, Here here)
{
    std::atomic<bool> cancel{false};
    std::exception_ptr failure;
    std::thread helper([&] {
        try {
            beside(cancel);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    auto stop_helper = qScopeGuard([&] {
        cancel = true;
        helper.join();
    });
    here();
    stop_helper.dismiss();
    helper.join();
    if (failure)
        std::rethrow_exception(failure);
}
