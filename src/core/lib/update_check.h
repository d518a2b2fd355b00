#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The widget-free half of the self-update: reading the version reply, the checks a download must pass
// before a byte is fetched, and the texts of the progress dialog.

struct VersionReply {
    QString latest_ver;
    QString download_url;
    QByteArray sha256; // lower-case hex of the installer, empty when the reply names none
};

// Reads the version reply; nullopt with *error (and *detail, what was received) when it cannot be used.
std::optional<VersionReply> parse_version_reply(const QByteArray& body, QString* error, QString* detail);

// Why url must not be fetched as an installer, or an empty text when it may: only https from the
// service's own origin (scheme, host and port of home).
QString refuse_installer_url(const QUrl& url, const QUrl& home);

// "tevano_" + the version + ".exe"; empty when the version could make anything but a plain file name.
QString installer_file_name(const QString& latest_ver);

// Bytes with thousands separators, as the download's log lines show them.
QString grouped_bytes(qint64 bytes);

// The label's speed part: "" at speed 0, else "- 1.5 MB/s, 남은시간 00:42".
QString download_speed_text(qint64 downloaded, qint64 total, double bytes_per_second);

// The progress bar's text, "42% (1.0 MB / 2.4 MB)".
QString download_bar_text(qint64 downloaded, qint64 total);

// Whole percent, fractions dropped; 0 without a total.
int download_percent(qint64 downloaded, qint64 total);
