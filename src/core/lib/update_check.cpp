/*
 * Checks the service's version reply and the installer address, and words the download's progress.
 * The reply is parsed into a record only when every check passes; otherwise the caller gets a
 * reason and the start of the body. The address check returns the reason for a refusal, so an
 * empty string means accepted, whereas an empty installer file name means the version was refused.
 * Nothing but compiled patterns is kept between calls.
 */
#include "lib/update_check.h"

#include "lib/pep440.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>

namespace {

QString shown_start(const QByteArray& body)
{
    constexpr int kShown = 300;
    // The cut counts bytes, not characters: a three-byte Korean letter split at byte 300 shows as
    // a replacement character before the ellipsis.
    QString text = QString::fromUtf8(body.left(kShown));
    if (body.size() > kShown)
        text += QStringLiteral("…");
    return text;
}

double megabytes(double bytes)
{
    return bytes / 1024.0 / 1024.0;
}

} // namespace

std::optional<VersionReply> parse_version_reply(const QByteArray& body, QString* error, QString* detail)
{
    // Every refusal leaves through here; either out pointer may be null when the caller does not
    // want that text.
    const auto fail = [&](const QString& why) -> std::optional<VersionReply> {
        if (error)
            *error = why;
        if (detail)
            *detail = QStringLiteral("응답 내용: ") + shown_start(body);
        return std::nullopt;
    };
    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("버전 정보가 JSON이 아닙니다 (") + parse_error.errorString() + QLatin1Char(')'));
    const QJsonObject obj = doc.object();
    VersionReply out;
    for (const char* key : {"latest_ver", "download_url"}) {
        const QJsonValue value = obj.value(QLatin1String(key));
        // The type is checked as well as the content, so a version sent as the bare number 1.2 is
        // refused like a missing one.
        if (!value.isString() || value.toString().trimmed().isEmpty())
            return fail(QStringLiteral("버전 정보에 %1 값이 없습니다").arg(QLatin1String(key)));
    }
    out.latest_ver = obj.value(QLatin1String("latest_ver")).toString().trimmed();
    out.download_url = obj.value(QLatin1String("download_url")).toString().trimmed();
    if (!normalize_pep440(out.latest_ver))
        return fail(QStringLiteral("버전 형식이 올바르지 않습니다: ") + out.latest_ver);
    // The key may be absent, but once present, a null or a number reads as an empty string and
    // fails the pattern. Upper-case digits pass, as the text is lowered first.
    if (obj.contains(QLatin1String("sha256"))) {
        // A digest the client cannot read is no digest it can check: the reply is refused.
        const QString hex = obj.value(QLatin1String("sha256")).toString().trimmed().toLower();
        static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
        if (!digest.match(hex).hasMatch())
            return fail(QStringLiteral("설치 파일의 SHA-256 값이 올바르지 않습니다"));
        out.sha256 = hex.toLatin1();
    }
    return out;
}

QString refuse_installer_url(const QUrl& url, const QUrl& home)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("설치 파일 주소가 올바르지 않습니다: ") + url.toString();
    if (url.scheme() != QLatin1String("https"))
        return QStringLiteral("암호화되지 않은 주소의 설치 파일은 받지 않습니다: ") + url.toDisplayString();
    // port(443) fills in a port that is not written, so an address with :443 and one without it
    // compare as equal.
    if (url.host().compare(home.host(), Qt::CaseInsensitive) != 0 || url.port(443) != home.port(443) ||
        !url.userInfo().isEmpty())
        return QStringLiteral("서비스 서버가 아닌 곳의 설치 파일은 받지 않습니다: ") + url.toDisplayString();
    return {};
}

QString installer_file_name(const QString& latest_ver)
{
    // A valid version holds nothing but these; the check keeps a path out of the name all the same.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._+!-]+$"));
    if (!normalize_pep440(latest_ver) || !plain.match(latest_ver).hasMatch())
        return {};
    return QStringLiteral("tevano_") + latest_ver + QStringLiteral(".exe");
}

QString grouped_bytes(qint64 bytes)
{
    // The fixed locale gives the same commas on every system: 1234567 becomes 1,234,567.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(bytes);
}

QString download_speed_text(qint64 downloaded, qint64 total, double bytes_per_second)
{
    if (bytes_per_second <= 0)
        return {};
    // A total below the downloaded count would give a negative time, so it counts as nothing left.
    const double remaining = double(qMax<qint64>(0, total - downloaded)) / bytes_per_second;
    // Hours are not split off: 150 seconds left show as 02:30, and 3900 as 65:00.
    const qint64 minutes = qint64(remaining / 60.0);
    const qint64 seconds = qint64(remaining - double(minutes) * 60.0);
    return QStringLiteral("- %1 MB/s, 남은시간 %2:%3")
        .arg(megabytes(bytes_per_second), 0, 'f', 1)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

QString download_bar_text(qint64 downloaded, qint64 total)
{
    return QStringLiteral("%1% (%2 MB / %3 MB)")
        .arg(download_percent(downloaded, total))
        .arg(megabytes(double(downloaded)), 0, 'f', 1)
        .arg(megabytes(double(total)), 0, 'f', 1);
}

int download_percent(qint64 downloaded, qint64 total)
{
    // An unknown total shows as 0 percent and must not reach the division below.
    if (total <= 0)
        return 0;
    // Multiplying first keeps the integer division useful: 1 of 3 bytes gives 100 / 3 = 33, where
    // 1 / 3 would give 0. It rounds down, so 999 of 1000 is still 99, and a count past the total
    // stays at 100.
    return int(qBound<qint64>(0, downloaded * 100 / total, 100));
}
