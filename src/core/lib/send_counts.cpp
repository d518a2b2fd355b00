/*
 * Turns the balance and the unit price, which may arrive as numbers or as text, into the counts a
 * send can still cover. Both values pass through service_number first, and compute_send_counts
 * leaves its result unknown unless both are usable and the price is above zero.
 */
#include "lib/send_counts.h"

#include <QLocale>

#include <cmath>
#include <algorithm>

std::optional<double> service_number(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    double number = 0;
    switch (static_cast<int>(value.type())) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        number = value.toDouble(&ok);
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // The service writes plain decimals; a grouped figure ("1,234") is still the same balance.
        number = value.toString().trimmed().remove(QLatin1Char(',')).toDouble(&ok);
        break;
    default:
        break;
    }
    // Text such as "nan" or "inf" converts without an error, so finiteness is checked apart from
    // ok.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

SendCounts compute_send_counts(const QVariant& money, const QVariant& price, qint64 rows)
{
    SendCounts counts;
    const auto balance = service_number(money);
    const auto each = service_number(price);
    if (!balance || !each || *each <= 0)
        return counts;
    // With 100 and a price of 30 this is 4, and 3 rows then leave 1.
    const double sendable = std::ceil(*balance / *each);
    // A very small price can push the quotient to infinity.
    if (!std::isfinite(sendable))
        return counts;
    // A balance in debt pays for nothing; a figure beyond any count a list can reach is capped.
    constexpr double cap = 1e15;
    counts.known = true;
    // Capping before the cast matters, because converting a double outside the qint64 range is
    // undefined.
    counts.sendable_count = sendable <= 0 ? 0 : static_cast<qint64>(std::min(sendable, cap));
    counts.remaining_count = std::max<qint64>(0, counts.sendable_count - std::max<qint64>(0, rows));
    return counts;
}

QString with_thousands(qint64 count)
{
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(count);
}
