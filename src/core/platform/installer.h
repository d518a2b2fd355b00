#pragma once

// Starting and checking a downloaded installer. Plain C++ with UTF-8 paths, like platform.h.

#include <string>

namespace platform {

struct InstallerLaunch {
    bool started = false;
    bool declined = false; // the user refused the elevation prompt
    long code = 0;         // the OS error code when not started
    std::string detail;    // the OS text for code
};

// Starts the installer as a process of its own and returns once it exists; the caller does not wait
// for it. Windows: ShellExecuteExW, so the elevation prompt is answered before this returns.
// POSIX: a new session, no inherited descriptors, standard streams on /dev/null; the file is made
// executable by its owner first, as a download is not.
InstallerLaunch launch_installer(const std::string& path);

enum class SignatureCheck {
    Verified,       // a valid Authenticode signature by the expected publisher
    Invalid,        // unsigned, tampered with, untrusted, expired or revoked
    WrongPublisher, // valid, but signed by someone else
    NotChecked,     // this platform has no Authenticode
};

// Verifies the file's Authenticode signature (WinVerifyTrust) and that its signer's name is publisher.
// detail gets the OS text for Invalid and the signer's name for WrongPublisher.
SignatureCheck verify_installer_signature(const std::string& path, const std::string& publisher, std::string* detail);
// Whether verify_installer_signature really checks on this platform; where it does not, the digest that
// the version reply names is all that vouches for a download.
bool installer_signature_checked();

} // namespace platform
