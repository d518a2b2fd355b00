/*
 * Locks a file in the temp folder to tell whether another copy is running, and keeps the lock
 * object as a member.
 */
#include "lib/single.h"

#include "platform/platform.h"
#include "platform/platform_qt.h"

#include <QDir>

SingleInstance::SingleInstance(const QString& lockname)
    : lock_path_(QDir::cleanPath(platform_qt::temp_dir() + QLatin1Char('/') + lockname + QStringLiteral(".lock")))
{
}

// Defined here, where FileLock is complete, because unique_ptr must be able to delete it.
SingleInstance::~SingleInstance() = default;

bool SingleInstance::already_running()
{
    lock_ = std::make_unique<platform::FileLock>(QDir::toNativeSeparators(lock_path_).toStdString());
    std::string error;
    return !lock_->try_lock(&error);
}
