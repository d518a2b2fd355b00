#pragma once

#include <QString>

#include <optional>

// Version ordering of PEP 440 (epoch, release, pre, post, dev, local), as the service names its releases.

// -1, 0 or 1 as a is older than, equal to or newer than b; nullopt when either is not a valid version.
std::optional<int> compare_pep440(const QString& a, const QString& b);

// The normalised form ("1.0RC1" gives "1.0rc1"), or nullopt when text is not a valid version.
std::optional<QString> normalize_pep440(const QString& text);
