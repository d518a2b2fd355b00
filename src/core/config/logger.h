#pragma once

#include <QFile>
#include <QString>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>

// Writes "app.log" and moves it to "app.log.YYYY-MM-DD" at the first record of a new local day,
// keeping only the newest dated files. The day of a record is the record's own time, so tests
// drive the rollover by logging with chosen times. Files go through QFile: the folder lies below the
// user's profile, whose name is often Korean.
class DailyRolloverSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    DailyRolloverSink(const QString& dir, const QString& base_name = QStringLiteral("app.log"), int keep = 30);
    ~DailyRolloverSink() override;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void open_current();
    void roll_over();
    void remove_old();

    QString dir_;
    QString base_;
    int keep_;
    QFile file_;
    QString day_; // day of the records in the open file, "" while it holds none
};

// The one formatter of both handlers: "YYYY-MM-DD HH:MM:SS : [LEVEL] message".
std::unique_ptr<spdlog::formatter> make_log_formatter();

// The application-data "logs" folder, created on first use.
QString log_dir();

std::shared_ptr<spdlog::logger> setup_logger(const std::string& name = "Tevano");

// The "Tevano" logger; before setup_logger it is a logger without handlers.
std::shared_ptr<spdlog::logger> app_logger();

void log_debug(const QString& message);
void log_info(const QString& message);
void log_warning(const QString& message);
void log_error(const QString& message);
void log_critical(const QString& message);
