/*
 * Formats log records for two outputs, stderr and a daily file kept through QFile. A record enters
 * by a log_* helper, is filtered by the logger's level and then by each sink's own, and reaches
 * sink_it_ under the mutex of spdlog's base_sink. There its own time decides whether the open file
 * must first be moved to a dated name and old dated files deleted. setup_logger attaches both
 * outputs; app_logger alone yields a logger that has none.
 */
#include "logger.h"

#include "lib/func.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>

namespace {

// Two levels fold into DEBUG; the default covers critical.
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

// Writes the level names above in place of spdlog's own, for the %L of the pattern.
class LevelNameFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        const char* name = level_name(msg.level);
        dest.append(name, name + std::strlen(name));
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

QString local_day(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

// Goes through milliseconds since the epoch, so the record's time and a file's modification time
// are turned into a day by the same code.
QString local_day(spdlog::log_clock::time_point tp)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
    return local_day(QDateTime::fromMSecsSinceEpoch(ms));
}

std::shared_ptr<spdlog::logger> make_logger(const std::string& name)
{
    auto logger = std::make_shared<spdlog::logger>(name);
    logger->set_level(spdlog::level::debug);
    // Same level as the line above, which means a flush after each record that passes.
    logger->flush_on(spdlog::level::debug);
    return logger;
}

} // namespace

std::unique_ptr<spdlog::formatter> make_log_formatter()
{
    auto f = std::make_unique<spdlog::pattern_formatter>();
    // Register before set_pattern: compiling the pattern looks the flag up, and without it %L is
    // spdlog's short level letter.
    f->add_flag<LevelNameFlag>('L');
    f->set_pattern("%Y-%m-%d %H:%M:%S : [%L] %v");
    return f;
}

// Only a file with content sets day_. A leftover from yesterday is thus moved away by today's
// first record, not here.
DailyRolloverSink::DailyRolloverSink(const QString& dir, const QString& base_name, int keep)
    : dir_(dir), base_(base_name), keep_(keep)
{
    set_formatter(make_log_formatter());
    const QFileInfo current(QDir(dir_).filePath(base_));
    // A file left by an earlier run belongs to the day it was last written.
    if (current.isFile() && current.size() > 0)
        day_ = local_day(current.lastModified());
    open_current();
}

DailyRolloverSink::~DailyRolloverSink() = default;

void DailyRolloverSink::open_current()
{
    // QFile wants to be closed when its name is set; each caller comes here with file_ closed.
    file_.setFileName(QDir(dir_).filePath(base_));
    // Append keeps what an earlier run wrote on the same day.
    file_.open(QIODevice::WriteOnly | QIODevice::Append);
}

// Leaves the current name free and opens a new file under it. day_ must still be the old day here,
// as it names the dated file.
void DailyRolloverSink::roll_over()
{
    file_.close();
    const QDir dir(dir_);
    const QString current = dir.filePath(base_);
    const QString dated = dir.filePath(base_ + QLatin1Char('.') + day_);
    // QFile::rename does not overwrite, so with a dated file in place the move would fail and the
    // records are appended to it instead.
    if (QFileInfo::exists(dated)) {
        // The clock went back or two runs shared a day: keep both parts rather than lose one.
        QFile out(dated);
        QFile in(current);
        if (out.open(QIODevice::WriteOnly | QIODevice::Append) && in.open(QIODevice::ReadOnly)) {
            // Copied in blocks of 65536 bytes, so a large log is not held in memory whole.
            while (!in.atEnd())
                out.write(in.read(1 << 16));
        }
        out.close();
        in.close();
        QFile::remove(current);
    } else {
        QFile::rename(current, dated);
    }
    remove_old();
    open_current();
}

void DailyRolloverSink::remove_old()
{
    // Anchored at both ends and escaped: files whose names merely begin like the log's are left
    // alone.
    const QRegularExpression dated(QStringLiteral("^") + QRegularExpression::escape(base_) +
                                   QStringLiteral("\\.\\d{4}-\\d{2}-\\d{2}$"));
    const QDir dir(dir_);
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (dated.match(name).hasMatch())
            files << name;
    }
    if (files.size() <= keep_)
        return;
    // ISO dates sort by name.
    files.sort();
    // Oldest first: with 31 files and keep_ 30 only index 0 meets the condition.
    for (int i = 0; i + keep_ < files.size(); ++i)
        QFile::remove(dir.filePath(files.at(i)));
}

void DailyRolloverSink::sink_it_(const spdlog::details::log_msg& msg)
{
    const QString day = local_day(msg.time);
    if (!day_.isEmpty() && day != day_)
        roll_over();
    // Set after the rollover, which needs the previous value, and before the write.
    day_ = day;
    if (!file_.isOpen())
        open_current();
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    file_.write(formatted.data(), static_cast<qint64>(formatted.size()));
}

void DailyRolloverSink::flush_()
{
    // Hands QFile's buffer to the system; flush_on calls this after each record.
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
    // Debug records show on the console only, since the file sink starts at info.
    console->set_level(spdlog::level::debug);
    console->set_formatter(make_log_formatter());
    auto file = std::make_shared<DailyRolloverSink>(log_dir());
    file->set_level(spdlog::level::info);
    // Cleared first, so calling again does not write each record twice. Other threads must not be
    // logging meanwhile, as the sink list is unguarded.
    logger->sinks().clear();
    logger->sinks().push_back(console);
    logger->sinks().push_back(file);
    return logger;
}

std::shared_ptr<spdlog::logger> app_logger()
{
    // The registration runs once however many threads log first, and leaves a logger that
    // setup_logger registered in place.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!spdlog::get("Tevano"))
            spdlog::register_logger(make_logger("Tevano"));
    });
    return spdlog::get("Tevano");
}

namespace {
void write(spdlog::level::level_enum level, const QString& message)
{
    // Must outlive the log call, because the string view only points into it.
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
