#pragma once

// What the readers of a workbook's parts share; only the lib/sheets/xlsx_*.cpp files (and the
// .xlsx fuzz target) include this.

#include "lib/sheets/zip_archive.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xlsx {

// A few threads that parse the pieces of one part, in the order given. A thread of its own for each piece
// paid every time for its start and for setting up its allocator (glibc sorts the free memory a finished
// thread left behind before a new one's first allocation: a tenth of a big sheet's read). The destructor
// runs what is still queued, then ends the threads. With no threads, submit() runs the work itself.
template <class Result> class PieceThreads {
public:
    explicit PieceThreads(std::size_t count)
    {
        try {
            for (std::size_t i = 0; i < count; ++i)
                threads_.emplace_back([this] { run(); });
        } catch (...) {
            end(); // a thread that cannot start: those that did must not be left running
            throw;
        }
    }
    ~PieceThreads() { end(); }
    PieceThreads(const PieceThreads&) = delete;
    PieceThreads& operator=(const PieceThreads&) = delete;

    std::future<Result> submit(std::function<Result()> work)
    {
        std::packaged_task<Result()> task(std::move(work));
        std::future<Result> result = task.get_future();
        if (threads_.empty()) {
            task();
            return result;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return result;
    }

private:
    void end()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    void run()
    {
        for (;;) {
            std::packaged_task<Result()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return done_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<Result()>> queue_;
    bool done_ = false;
    std::vector<std::thread> threads_; // last: started when the rest is set up
};

// Streams a part of the archive through its parser, then ends the parse.
template <class Parser> void parse_part(const ZipArchive& zip, const QString& part, Parser& parser)
{
    zip.stream(part, [&](const char* data, std::size_t size) { parser.feed(data, size); });
    parser.finish();
}

// QString::fromUtf8 in a string of exactly the text's length (fromUtf8 keeps room for one character per
// byte, which a sheet of Korean text pays for in every cell).
QString utf8_text(const char* data, std::size_t size);

// The writer's escape of characters XML cannot carry: "_x000D_" is a carriage return.
QString unescape_xstring(QString s);

// Collects <t> texts of a string item (<si> or <is>), runs joined, phonetic runs (<rPh>) left out.
struct StringCollector {
    std::string buffer;
    int phonetic_depth = 0;
    bool in_item = false;
    bool in_t = false;

    // Returns whether the parser wants text now.
    bool start(const char* name);
    void end(const char* name);
    QString take();
};

} // namespace xlsx
