/*
 * Starts a program detached from this process and learns whether its exec succeeded.
 * launch_installer makes the file executable and forks a child that forks again; the grandchild
 * becomes the installer. The outcome comes back over a close-on-exec pipe: end of file means the
 * exec happened, a whole int is the errno of the second fork or of the exec.
 */
#include "installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {
namespace {

// Takes the errno as an argument so that a caller can save it before closing descriptors, which
// may change it.
InstallerLaunch failure(int err)
{
    InstallerLaunch out;
    out.code = err;
    out.detail = std::strerror(err);
    return out;
}

// In the forked child: only async-signal-safe calls from here to exec.
[[noreturn]] void exec_installer(const char* path, const char* dir, int report_fd)
{
    ::setsid();
    // The grandchild does not lead the new session, so it cannot pick up a controlling terminal.
    const pid_t grandchild = ::fork();
    if (grandchild != 0) {
        if (grandchild < 0) {
            const int err = errno;
            (void)!::write(report_fd, &err, sizeof err);
        }
        ::_exit(0); // reparents the installer, so it is never our zombie
    }
    // null_fd needs no close of its own: with report_fd 5, the ranges below close 3 to 4 and
    // everything from 6 up.
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
    }
    // Nothing of ours leaks into the installer but the close-on-exec report pipe.
    if (report_fd > 3)
        ::close_range(3, static_cast<unsigned>(report_fd - 1), 0);
    ::close_range(static_cast<unsigned>(report_fd + 1), UINT_MAX, 0);
    if (*dir)
        (void)!::chdir(dir);
    char* const argv[] = {const_cast<char*>(path), nullptr};
    ::execv(path, argv);
    const int err = errno;
    (void)!::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

} // namespace

InstallerLaunch launch_installer(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return failure(errno);
    // The mask drops the file-type bits: 0100644 becomes 0644, and the owner's execute bit makes
    // it 0744.
    if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0)
        return failure(errno);
    const size_t cut = path.find_last_of('/');
    // A bare file name, or a file directly under the root, gives an empty dir, and the child then
    // keeps the current folder.
    const std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut);

    // The pipe closes on exec; a byte on it is the errno of a failed exec.
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0)
        return failure(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return failure(err);
    }
    if (child == 0) {
        ::close(pipefd[0]);
        exec_installer(path.c_str(), dir.c_str(), pipefd[1]);
    }
    ::close(pipefd[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The parent's write end is closed by now, so read returns 0 as soon as the exec closes the
    // last copy.
    int err = 0;
    ssize_t n;
    do {
        n = ::read(pipefd[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(pipefd[0]);
    if (n == static_cast<ssize_t>(sizeof err))
        return failure(err);
    InstallerLaunch out;
    out.started = true;
    return out;
}

SignatureCheck verify_installer_signature(const std::string&, const std::string&, std::string*)
{
    return SignatureCheck::NotChecked;
}

bool installer_signature_checked()
{
    return false;
}

} // namespace platform
