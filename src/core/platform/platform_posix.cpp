/*
 * Implements the platform layer with POSIX calls and the freedesktop files that describe default
 * programs. Finding the browser is a chain: mimeapps.list names a desktop entry, the entry's Exec
 * line names a program, and PATH turns that into an absolute path. open_url feeds the result to
 * start_detached and falls back to xdg-open. Failures come back as a false or empty result, with a
 * text in *error where the function takes one and the caller passed it.
 */
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// An unset variable and an empty one look the same to callers, and both lead to the defaults.
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string home_dir()
{
    return env("HOME");
}

// Empty parts are dropped, so "a::b:" gives a and b, and a trailing separator adds nothing.
std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Reads "key=value" from the given [group] of a desktop-entry style file.
std::string ini_value(const std::string& path, const std::string& group, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    bool in_group = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            // Any other group header switches this off again, so the Exec of a "[Desktop Action
            // ...]" group is not mistaken for the main one.
            in_group = line == "[" + group + "]";
            continue;
        }
        if (!in_group)
            continue;
        // Only the first '=' separates: "Exec=app --mode=x" gives "app --mode=x". The key must
        // match whole, so "Name[de]" does not answer for "Name".
        const auto eq = line.find('=');
        if (eq != std::string::npos && trim(line.substr(0, eq)) == key)
            return trim(line.substr(eq + 1));
    }
    return {};
}

std::string config_home()
{
    const std::string x = env("XDG_CONFIG_HOME");
    return x.empty() ? home_dir() + "/.config" : x;
}

std::string data_home()
{
    const std::string x = env("XDG_DATA_HOME");
    return x.empty() ? home_dir() + "/.local/share" : x;
}

std::vector<std::string> data_dirs()
{
    // The user's own folder comes first, so a desktop entry there wins over a system-wide one of
    // the same name.
    std::vector<std::string> dirs{data_home()};
    std::string x = env("XDG_DATA_DIRS");
    if (x.empty())
        x = "/usr/local/share:/usr/share";
    for (const auto& d : split(x, ':'))
        dirs.push_back(d);
    return dirs;
}

std::string find_in_path(const std::string& program)
{
    // As in a shell, a name with a slash is not searched for in PATH but only tested for being
    // executable.
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    for (const auto& dir : split(env("PATH"), ':')) {
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// First word of an Exec line, honouring the simple double-quoting desktop files use.
std::string exec_program(const std::string& exec, std::string* rest)
{
    std::string s = trim(exec);
    std::string word;
    size_t i = 0;
    if (!s.empty() && s[0] == '"') {
        // For "/opt/my app/run" %U in this quoted form the word is /opt/my app/run and the rest
        // %U. Without a closing quote, everything after the opening one becomes the word and the
        // rest is empty.
        const auto close = s.find('"', 1);
        word = s.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        i = close == std::string::npos ? s.size() : close + 1;
    } else {
        const auto sp = s.find(' ');
        word = s.substr(0, sp);
        i = sp == std::string::npos ? s.size() : sp;
    }
    *rest = trim(s.substr(i));
    return word;
}

} // namespace

std::string local_appdata_root()
{
    std::string dir = env("LOCALAPPDATA");
    if (!dir.empty())
        return dir;
    // data_home needs one of the two variables; with neither it would return "/.local/share", a
    // path under the root folder, so the answer is empty instead.
    return home_dir().empty() && env("XDG_DATA_HOME").empty() ? std::string() : data_home();
}

std::string temp_dir()
{
    std::string dir = env("TMPDIR");
    if (dir.empty())
        dir = "/tmp";
    // "/tmp//" becomes "/tmp", while a lone "/" is kept, as stripping it would leave no path at
    // all.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

FileLock::FileLock(std::string path) : path_(std::move(path)) {}

FileLock::~FileLock()
{
    // Closing the descriptor also releases the lock, so there is no separate unlock.
    if (native_ >= 0)
        ::close(static_cast<int>(native_));
}

bool FileLock::try_lock(std::string* error)
{
    // The descriptor stays open after a failed attempt, so a later try_lock repeats only the
    // locking and does not open the file again.
    if (native_ < 0) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (error)
                *error = std::strerror(errno);
            return false;
        }
        native_ = fd;
    }
    // A lock range may lie past the end of the file, so one byte can be locked although the file
    // was just truncated to nothing.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    // F_SETLK fails at once when another process holds the lock; F_SETLKW would wait for it.
    if (::fcntl(static_cast<int>(native_), F_SETLK, &fl) != 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    locked_ = true;
    return true;
}

bool load_common_controls(std::string* /*error*/)
{
    return true;
}

std::string default_browser_command(std::string* error)
{
    const char* key = "x-scheme-handler/https";
    std::string desktop;
    // Earlier lists win: the user's configuration, then the user's data folder, then the system's
    // files. The first one with a non-empty entry ends the search.
    const std::vector<std::string> lists{config_home() + "/mimeapps.list", data_home() + "/applications/mimeapps.list",
                                         "/etc/xdg/mimeapps.list", "/usr/share/applications/mimeapps.list"};
    for (const auto& list : lists) {
        desktop = ini_value(list, "Default Applications", key);
        if (!desktop.empty())
            break;
    }
    if (!desktop.empty()) {
        // The entry may list several handlers in order of preference; "a.desktop;b.desktop;"
        // yields a.desktop.
        const auto entries = split(desktop, ';');
        desktop = entries.empty() ? std::string() : entries.front();
    }
    if (desktop.empty()) {
        if (error)
            *error = "no default handler for https";
        return {};
    }
    std::string exec;
    for (const auto& dir : data_dirs()) {
        const std::string file = dir + "/applications/" + desktop;
        // The first folder that has the file decides, even if its Exec line turns out empty; later
        // folders are not tried.
        if (file_exists(file)) {
            exec = ini_value(file, "Desktop Entry", "Exec");
            break;
        }
    }
    if (exec.empty()) {
        if (error)
            *error = "desktop entry not found: " + desktop;
        return {};
    }
    std::string rest;
    const std::string program = find_in_path(exec_program(exec, &rest));
    if (program.empty()) {
        if (error)
            *error = "browser program not found: " + exec;
        return {};
    }
    // The quotes let exec_program split the command again when the path has spaces. "Exec=firefox
    // %u" with the program in /usr/bin gives "/usr/bin/firefox" %u, the field code left as it was.
    return "\"" + program + "\"" + (rest.empty() ? "" : " " + rest);
}

// program has to be a path, absolute or relative to the current folder, because execv does not
// search PATH. The result is true once the exec has happened, whatever the program does
// afterwards.
bool start_detached(const std::string& program, const std::vector<std::string>& args, std::string* error)
{
    // A pipe closed on exec tells the parent whether the program really started.
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        if (error)
            *error = std::strerror(errno);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipefd[0]);
        ::setsid();
        // The intermediate child exits at once so the program is reparented and never a zombie of ours.
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int err = errno;
                (void)!::write(pipefd[1], &err, sizeof err);
            }
            ::_exit(0);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        const int err = errno;
        (void)!::write(pipefd[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(pipefd[1]);
    // This wait is short: the child it collects exits right after its own fork, not when the
    // program ends.
    int status = 0;
    ::waitpid(child, &status, 0);
    int err = 0;
    ssize_t n;
    do {
        n = ::read(pipefd[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(pipefd[0]);
    // A whole int is the errno from the second fork or the exec; end of file, n == 0, means the
    // exec closed the pipe.
    if (n == static_cast<ssize_t>(sizeof err)) {
        if (error)
            *error = std::strerror(err);
        return false;
    }
    return true;
}

bool open_url(const std::string& url, std::string* error)
{
    std::string why;
    const std::string command = default_browser_command(&why);
    if (!command.empty()) {
        std::string rest;
        // The rest of the command, field codes such as %u included, is dropped; the address is
        // passed as the only argument.
        const std::string program = exec_program(command, &rest);
        if (start_detached(program, {url}, &why))
            return true;
    }
    // Reached when no browser was found or it did not start. Without xdg-open, why still holds the
    // reason from that first attempt.
    const std::string xdg_open = find_in_path("xdg-open");
    if (!xdg_open.empty() && start_detached(xdg_open, {url}, &why))
        return true;
    if (error)
        *error = why;
    return false;
}

bool file_exists(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a folder or a
    // dangling link does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool set_environment(const std::string& name, const std::string& value)
{
    // The 1 makes setenv replace an existing value.
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

} // namespace platform
