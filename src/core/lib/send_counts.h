#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The send panel's counters. When the balance or the price is not a usable number they cannot be
// computed: `known` is false and nothing may be added against them.
struct SendCounts {
    bool known = false;
    qint64 sendable_count = 0;
    qint64 remaining_count = 0;
};

// A balance or price as the service gave it (number or decimal text); nullopt when it is none.
std::optional<double> service_number(const QVariant& value);

// sendable = money / price rounded up (never below 0); remaining = sendable - rows, never below 0.
SendCounts compute_send_counts(const QVariant& money, const QVariant& price, qint64 rows);

// A count with a comma every three digits.
QString with_thousands(qint64 count);
