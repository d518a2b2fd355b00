#pragma once

#include <QByteArray>
#include <QString>

class DownloadProgressDialog;

// The version check runs before any window: a service that accepts and never answers must not hold start-up.
constexpr int VERSION_CHECK_TIMEOUT_MS = 10 * 1000;

// Asks the service for the latest version and, when it is newer, downloads, checks and starts its
// installer. True only when an installer was started: the caller must then end the process.
bool run_auto_update();

// Downloads url to save_path, reporting to progress_dialog (may be null). True when the file arrived
// whole, from the service's own https origin, and matches expected_sha256 (lower-case hex) when given.
// A failed or cancelled download leaves no file behind.
bool download_new_version_gui(const QString& url, const QString& save_path, DownloadProgressDialog* progress_dialog,
                              const QByteArray& expected_sha256 = QByteArray());

// Starts the installer as a process of its own; true once it exists, else *error says why.
bool launch_installer_detached(const QString& installer_path, QString* error);

// Checks the installer's signature where the platform has one; false with *error (for the user) otherwise.
bool verify_installer(const QString& installer_path, QString* error);

// The folder installers are downloaded to: "tevano/tempdata" below LOCALAPPDATA.
QString installer_folder();
