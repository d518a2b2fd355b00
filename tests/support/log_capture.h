/*
 * Hooks an in-memory sink into the application logger for the lifetime of an object, so a test can
 * read back the formatted lines. The sink is a ring of 2000 entries: once it is full, the oldest
 * lines drop out.
 */
#pragma once

#include "config/logger.h"

#include <QString>
#include <QStringList>

#include <spdlog/sinks/ringbuffer_sink.h>

// Collects what the "Tevano" logger writes while it lives, formatted as the log file has it.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(2000))
    {
        sink_->set_formatter(make_log_formatter());
        sink_->set_level(spdlog::level::debug);
        app_logger()->sinks().push_back(sink_);
        // The logger filters before its sinks do, so both levels must admit debug messages for
        // them to arrive here.
        app_logger()->set_level(spdlog::level::debug);
    }
    ~LogCapture()
    {
        auto& sinks = app_logger()->sinks();
        // Compares pointers, so the log file's sink and those of other captures stay attached.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QStringList out;
        for (const std::string& line : sink_->last_formatted())
            out << QString::fromUtf8(line.data(), static_cast<int>(line.size())).trimmed();
        return out;
    }
    // Lines at the level (e.g. "ERROR") that contain text.
    QStringList matching(const QString& level, const QString& text) const
    {
        QStringList out;
        for (const QString& line : lines()) {
            // The brackets tie the match to the level field: "ERROR" looks for "[ERROR]", and a
            // message that merely mentions the word does not count.
            if (line.contains(QLatin1Char('[') + level + QLatin1Char(']')) && line.contains(text))
                out << line;
        }
        return out;
    }
    QString all() const { return lines().join(QLatin1Char('\n')); }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};
