#pragma once

// The operating-system layer. Plain C++ with UTF-8 strings so the Windows side builds without Qt;
// src/core/platform/platform_qt.h adapts it to Qt types.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The per-user local application-data root (LOCALAPPDATA when set), or "" when none can be found.
std::string local_appdata_root();

// The system's temporary folder, without a trailing separator.
std::string temp_dir();

// An exclusive lock on the first byte of a file, held until the object dies or the process ends.
class FileLock {
public:
    explicit FileLock(std::string path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating or truncating) the file and tries the lock once, without waiting.
    bool try_lock(std::string* error);
    bool locked() const { return locked_; }

private:
    std::string path_;
    bool locked_ = false;
    std::intptr_t native_ = -1; // file descriptor or HANDLE
};

// Loads the Windows common-controls library; elsewhere there is nothing to load.
bool load_common_controls(std::string* error);

// The command line the desktop uses to open an https address, or "" with *error set.
// Windows: the registry's UserChoice ProgId and its shell\open\command.
// POSIX: the x-scheme-handler/https entry of mimeapps.list and its desktop file's Exec line,
// with the program resolved to an absolute path.
std::string default_browser_command(std::string* error);

// Starts a program without waiting for it; true once the new process exists.
bool start_detached(const std::string& program, const std::vector<std::string>& args, std::string* error);

// Opens an address with the desktop's default handler, without waiting.
bool open_url(const std::string& url, std::string* error);

bool file_exists(const std::string& path);

// Sets a variable of this process's environment, as the C runtime and started programs see it.
bool set_environment(const std::string& name, const std::string& value);

} // namespace platform
