#pragma once

#include "lib/thread/work_stop.h"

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

// Thrown by a piece of run_pieces that ends early because another one failed.
struct PieceCancelled {};

// Runs piece(i, cancel) for every i below count, piece 0 on the calling thread and each other on a thread of
// its own, and returns once all have ended, with the failure of the lowest piece that failed of itself.
// cancel is set once one has failed, for the others to end early by throwing PieceCancelled. The other
// threads' stop points answer for the caller's stop.
template <typename Piece> void run_pieces(int count, Piece piece)
{
    std::atomic<bool> cancel{false};
    std::vector<std::exception_ptr> failures(count > 0 ? std::size_t(count) : 0);
    auto run = [&](int i) {
        try {
            piece(i, static_cast<const std::atomic<bool>&>(cancel));
        } catch (const PieceCancelled&) {
        } catch (...) {
            failures[std::size_t(i)] = std::current_exception();
            cancel = true;
        }
    };
    std::vector<std::thread> helpers;
    auto stop_helpers = qScopeGuard([&] {
        cancel = true;
        for (std::thread& helper : helpers)
            helper.join();
    });
    const QThread* const owner = stop_owner();
    for (int i = 1; i < count; ++i) {
        helpers.emplace_back([&run, owner, i] {
            const StopFollows follow(owner);
            run(i);
        });
    }
    if (count > 0)
        run(0);
    stop_helpers.dismiss();
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}
