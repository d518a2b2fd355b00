/*
 * Sends log records to stderr and to a file that is put aside when the local day changes. The
 * log_* helpers turn their text into UTF-8 and pass it to the shared "Tevano" logger, whose sinks
 * setup_logger installs; until then a record goes nowhere. spdlog's base_sink holds its mutex
 * around sink_it_ and flush_, so the stream and the remembered day need no lock of their own. For
 * each record the sink settles the day first, rolls over if it changed, and only then writes.
 */
#include "logger.h"

#include "lib/func.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Trace shares DEBUG's name, and a level without a case of its own, critical included, comes out
// as CRITICAL.
const char* level_name(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug:
        return "DEBUG";
    case spdlog::level::info:
        return "INFO";
    case spdlog::level::warn:
        return "WARNING";
    case spdlog::level::err:
        return "ERROR";
    default:
        return "CRITICAL";
    }
}

class LevelNameFlag : public spdlog::custom_flag_formatter {
public:
    // The name is appended as it is, so a width given to the flag in the pattern has no effect.
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        const char* name = level_name(msg.level);
        dest.append(name, name + std::strlen(name));
    }
    // spdlog clones the custom flags whenever it clones the formatter that owns them.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

std::string local_day(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// The day is that of the machine's time zone: nine hours ahead of UTC, a record of 15:30 UTC
// already belongs to the next day.
std::string local_day(spdlog::log_clock::time_point tp)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
    return local_day(QDateTime::fromMSecsSinceEpoch(ms));
}

std::shared_ptr<spdlog::logger> make_logger(const std::string& name)
{
    auto logger = std::make_shared<spdlog::logger>(name);
    logger->set_level(spdlog::level::debug);
    // Debug is also the lowest level let through, so each accepted record is flushed at once and
    // little is lost in a crash.
    logger->flush_on(spdlog::level::debug);
    return logger;
}

} // namespace

std::unique_ptr<spdlog::formatter> make_log_formatter()
{
    auto f = std::make_unique<spdlog::pattern_formatter>();
    // The flag must be known before set_pattern compiles the pattern; otherwise %L would mean
    // spdlog's own one-letter level.
    f->add_flag<LevelNameFlag>('L');
    f->set_pattern("%Y-%m-%d %H:%M:%S : [%L] %v");
    return f;
}

// With no file, or an empty one, day_ stays empty and the first record starts its day without a
// rollover.
DailyRolloverSink::DailyRolloverSink(std::string dir, std::string base_name, int keep)
    : dir_(std::move(dir)), base_(std::move(base_name)), keep_(keep)
{
    set_formatter(make_log_formatter());
    const fs::path current = fs::path(dir_) / base_;
    std::error_code ec;
    // A file left by an earlier run belongs to the day it was last written.
    if (fs::exists(current, ec) && fs::file_size(current, ec) > 0)
        day_ = local_day(QFileInfo(QString::fromStdString(current.u8string())).lastModified());
    open_current();
}

DailyRolloverSink::~DailyRolloverSink() = default;

void DailyRolloverSink::open_current()
{
    file_.open(fs::path(dir_) / base_, std::ios::binary | std::ios::app);
}

// The dated name comes from day_, the day of the records already written, so this must run before
// sink_it_ stores the new day.
void DailyRolloverSink::roll_over()
{
    // Windows does not rename or remove a file that a stream still holds open.
    file_.close();
    const fs::path current = fs::path(dir_) / base_;
    const fs::path dated = fs::path(dir_) / (base_ + "." + day_);
    // With ec these calls report a failure instead of throwing out of the logging call.
    std::error_code ec;
    // rename would replace an existing target and with it that day's earlier records.
    if (fs::exists(dated, ec)) {
        // The clock went back or two runs shared a day: keep both parts rather than lose one.
        std::ofstream out(dated, std::ios::binary | std::ios::app);
        std::ifstream in(current, std::ios::binary);
        out << in.rdbuf();
        out.close();
        in.close();
        fs::remove(current, ec);
    } else {
        fs::rename(current, dated, ec);
    }
    remove_old();
    open_current();
}

void DailyRolloverSink::remove_old()
{
    // The base name is escaped so that its dot matches only a dot; the current file, having no
    // date, never gets into the list.
    const std::regex dated("^" + std::regex_replace(base_, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           R"(\.\d{4}-\d{2}-\d{2}$)");
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && std::regex_match(name, dated))
            files.push_back(entry.path());
    }
    if (static_cast<int>(files.size()) <= keep_)
        return;
    // ISO dates sort by name.
    std::sort(files.begin(), files.end());
    // With 32 files and keep_ 30, i runs over 0 and 1: the two oldest go.
    for (size_t i = 0; i + keep_ < files.size(); ++i)
        fs::remove(files[i], ec);
}

void DailyRolloverSink::sink_it_(const spdlog::details::log_msg& msg)
{
    const std::string day = local_day(msg.time);
    // Any other day rolls over, an earlier one too.
    if (!day_.empty() && day != day_)
        roll_over();
    day_ = day;
    // An open that failed is tried again with the next record.
    if (!file_.is_open())
        open_current();
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    file_.write(formatted.data(), static_cast<std::streamsize>(formatted.size()));
}

void DailyRolloverSink::flush_()
{
    file_.flush();
}

QString log_dir()
{
    return get_appdata_dir(QStringLiteral("logs"));
}

std::shared_ptr<spdlog::logger> setup_logger(const std::string& name)
{
    auto logger = spdlog::get(name);
    if (!logger) {
        logger = make_logger(name);
        spdlog::register_logger(logger);
    }
    auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    console->set_level(spdlog::level::debug);
    console->set_formatter(make_log_formatter());
    auto file = std::make_shared<DailyRolloverSink>(log_dir().toStdString());
    file->set_level(spdlog::level::info);
    // Replacing the sinks lets a second call renew them without doubling each line. The vector has
    // no lock, so call this before other threads log.
    logger->sinks().clear();
    logger->sinks().push_back(console);
    logger->sinks().push_back(file);
    return logger;
}

std::shared_ptr<spdlog::logger> app_logger()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // register_logger throws on a name already taken, as it is when setup_logger came first.
        if (!spdlog::get("Tevano"))
            spdlog::register_logger(make_logger("Tevano"));
    });
    return spdlog::get("Tevano");
}

namespace {
void write(spdlog::level::level_enum level, const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    app_logger()->log(level, spdlog::string_view_t(utf8.constData(), static_cast<size_t>(utf8.size())));
}
} // namespace

void log_debug(const QString& message)
{
    write(spdlog::level::debug, message);
}
void log_info(const QString& message)
{
    write(spdlog::level::info, message);
}
void log_warning(const QString& message)
{
    write(spdlog::level::warn, message);
}
void log_error(const QString& message)
{
    write(spdlog::level::err, message);
}
void log_critical(const QString& message)
{
    write(spdlog::level::critical, message);
}
