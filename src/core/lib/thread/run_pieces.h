#pragma once

#include <QScopeGuard>

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

// How many pieces a long task is cut into: one per core, up to four.
inline int piece_count()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores < 1 ? 1 : cores > 4 ? 4 : int(cores);
}

// Runs piece(i, cancel) for every i below count, piece 0 on the calling thread and each other on a thread of
// its own, and returns once all have ended, with the first exception one of them threw. cancel is set when
// piece 0 throws (a stop, a failure), for the others to end early; they check it, as stop_point only sees
// the calling thread's stop.
template <typename Piece> void run_pieces(int count, Piece piece)
{
    std::atomic<bool> cancel{false};
    std::vector<std::exception_ptr> failures(count > 0 ? std::size_t(count) : 0);
    std::vector<std::thread> helpers;
    auto stop_helpers = qScopeGuard([&] {
        cancel = true;
        for (std::thread& helper : helpers)
            helper.join();
    });
    for (int i = 1; i < count; ++i) {
        helpers.emplace_back([&, i] {
            try {
                piece(i, cancel);
            } catch (...) {
                failures[std::size_t(i)] = std::current_exception();
            }
        });
    }
    if (count > 0)
        piece(0, cancel);
    stop_helpers.dismiss();
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}
