#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// EUC-KR as the service counts it: ASCII in 1 byte, KS X 1001 in 2, and every other modern Hangul
// syllable (U+AC00-U+D7A3) as the 8-byte make-up sequence of KS X 1001:1998 Annex 3 (0xA4D4, then the
// initial, medial and final jamo, 0xA4D4 standing for a missing final).

// nullopt when a character has no EUC-KR form (emoji, accented Latin letters, U+00A0, ...).
std::optional<QByteArray> euckr_encode(const QString& text);

// nullopt for bytes that are not EUC-KR, a sequence cut inside a character included.
std::optional<QString> euckr_decode(const QByteArray& bytes);

// The EUC-KR length of text without encoding it; nullopt when text cannot be measured.
std::optional<int> euckr_byte_count(const QString& text);

// What the byte limit of a text field makes of its text.
struct ByteLimitResult {
    bool measurable = false; // false: the text holds a character without EUC-KR form and stays as it is
    bool cut = false;        // the text was over the limit; `text` is the part that fits
    QString text;            // the text the field should hold
    int byte_count = 0;      // EUC-KR length of `text`; 0 when not measurable
};

// The limit rule: a text within limit stands; a longer one keeps the longest run of whole characters from
// its start whose encoding fits in limit bytes.
ByteLimitResult check_byte_limit(const QString& text, int limit);
