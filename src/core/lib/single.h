#pragma once

#include <QString>

#include <memory>

namespace platform {
class FileLock;
}

// Keeps a second copy of the client from running: an OS byte-range lock on a file in the temp folder,
// released by the OS when the process ends, crash included. The file is never deleted.
class SingleInstance {
public:
    explicit SingleInstance(const QString& lockname);
    ~SingleInstance();

    bool already_running();
    QString lock_path() const { return lock_path_; }

private:
    QString lock_path_;
    std::unique_ptr<platform::FileLock> lock_;
};
