#include "lib/send_memory.h"

#include "lib/send_data.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>

namespace {

void add_field(QCryptographicHash& hash, const QString& text)
{
    // Length first, so that no two different field lists hash the same bytes.
    const QByteArray bytes = text.toUtf8();
    hash.addData(QByteArray::number(bytes.size()) + ':');
    hash.addData(bytes);
}

void add_list(QCryptographicHash& hash, const QStringList& items)
{
    hash.addData(QByteArray::number(items.size()) + '#');
    for (const QString& item : items)
        add_field(hash, item);
}

QString digits_of(const QString& phone)
{
    QString out;
    for (const QChar c : phone) {
        if (c.isDigit())
            out += c;
    }
    return out;
}

} // namespace

QByteArray RecentSends::digest(const SendData& data)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(data.msgtype) + '|');
    add_field(hash, data.msgtitle);
    add_field(hash, data.msgcontent);
    add_list(hash, QStringList{data.imgfilename1, data.imgfilename2, data.imgfilename3});
    // Each number with its own merged message, so that messages swapped between recipients differ.
    const bool merged = !data.msgcontents.isEmpty();
    QStringList recipients;
    recipients.reserve(data.phone.size());
    for (int i = 0; i < data.phone.size(); ++i) {
        QString entry = digits_of(data.phone[i]);
        if (merged)
            entry += QChar(0x1f) + data.msgcontents.value(i);
        recipients << entry;
    }
    std::sort(recipients.begin(), recipients.end());
    add_list(hash, recipients);
    return hash.result();
}

void RecentSends::remember(const QByteArray& digest)
{
    const QDateTime at = now();
    // Only the window's jobs can be asked about; a long session keeps no more than those.
    for (auto it = sent_.begin(); it != sent_.end();) {
        if (it.value().secsTo(at) >= kWindowSeconds)
            it = sent_.erase(it);
        else
            ++it;
    }
    sent_.insert(digest, at);
}

std::optional<qint64> RecentSends::minutes_since(const QByteArray& digest) const
{
    const auto it = sent_.constFind(digest);
    if (it == sent_.constEnd())
        return std::nullopt;
    const qint64 seconds = it.value().secsTo(now());
    if (seconds < 0 || seconds >= kWindowSeconds)
        return std::nullopt;
    return std::max<qint64>(1, seconds / 60);
}
