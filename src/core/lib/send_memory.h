#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>

#include <functional>
#include <optional>

struct SendData;

// The jobs of this session whose outcome was not a clear refusal, kept as digests in memory only: the
// same job sent again soon after is likely the second copy of one the service already holds.
class RecentSends {
public:
    // How long a job counts as recent.
    static constexpr qint64 kWindowSeconds = 10 * 60;

    // The type, the title, the text, the images and the numbers (each with its merged message) in sorted
    // order: the same job whatever order the list was in.
    static QByteArray digest(const SendData& data);

    void remember(const QByteArray& digest);
    bool empty() const { return sent_.isEmpty(); }
    // Whole minutes (at least 1) since the same job was remembered, when that was within the window.
    std::optional<qint64> minutes_since(const QByteArray& digest) const;

    // The clock; tests set their own.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

private:
    QHash<QByteArray, QDateTime> sent_;
};
