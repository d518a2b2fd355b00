/*
 * Converts between Qt types and the UTF-8 strings of the platform layer and leaves the work to the
 * function of the same name there. Folder paths come back with Qt's forward slashes, and the
 * program to start goes out with native ones.
 */
#include "platform_qt.h"

#include "platform.h"

#include <QDir>

namespace platform_qt {
namespace {

QString from(const std::string& s)
{
    return QString::fromStdString(s);
}

// Called after successes too: e is then still empty, so an old text in *error is cleared.
void pass_error(const std::string& e, QString* error)
{
    if (error)
        *error = from(e);
}

} // namespace

QString local_appdata_root()
{
    return QDir::fromNativeSeparators(from(platform::local_appdata_root()));
}

QString temp_dir()
{
    return QDir::fromNativeSeparators(from(platform::temp_dir()));
}

QString default_browser_command(QString* error)
{
    std::string e;
    const std::string cmd = platform::default_browser_command(&e);
    pass_error(e, error);
    return from(cmd);
}

bool start_detached(const QString& program, const QStringList& args, QString* error)
{
    std::vector<std::string> a;
    for (const QString& arg : args)
        a.push_back(arg.toStdString());
    std::string e;
    // Only the program path gets native separators; arguments pass unchanged, since a slash in
    // them may belong to an address or an option.
    const bool ok = platform::start_detached(QDir::toNativeSeparators(program).toStdString(), a, &e);
    pass_error(e, error);
    return ok;
}

bool open_url(const QString& url, QString* error)
{
    std::string e;
    const bool ok = platform::open_url(url.toStdString(), &e);
    pass_error(e, error);
    return ok;
}

bool load_common_controls(QString* error)
{
    std::string e;
    const bool ok = platform::load_common_controls(&e);
    pass_error(e, error);
    return ok;
}

bool set_environment(const QString& name, const QString& value)
{
    return platform::set_environment(name.toStdString(), value.toStdString());
}

} // namespace platform_qt
