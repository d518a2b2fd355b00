#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// CSV text and its encodings. Pure functions: safe on any thread.

// The best match of ICU's charset detector: its name ("UTF-8", "EUC-KR", ...) and confidence 0..1.
struct DetectedEncoding {
    QString name;
    double confidence = 0;
};
std::optional<DetectedEncoding> detect_encoding(const QByteArray& bytes);

// Decodes the whole of bytes or nothing (nullopt at the first byte that is not valid in the encoding).
// "EUC-KR" and "cp949" decode as Windows code page 949, the superset Korean Windows writes, so names with
// syllables outside KS X 1001 survive. A leading byte-order mark is dropped.
std::optional<QString> decode_strict(const QByteArray& bytes, const QString& encoding);

// Comma-separated fields with double-quote quoting ("" inside quotes is one quote; a quoted field may
// span lines); lines end in CRLF, LF or CR; blank lines are skipped. Rows keep their own lengths.
// Throws SheetError past the sheet limits.
QVector<QStringList> parse_csv(const QString& text);

// The file's bytes, or a SheetError when it cannot be read or is beyond any real list.
QByteArray read_csv_file(const QString& path);
