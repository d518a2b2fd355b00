#pragma once

#include "lib/sheets/cell.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <limits>
#include <memory>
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
// decode_strict through ICU's converter alone: what its own faster tables must agree with.
std::optional<QString> decode_strict_with_icu(const QByteArray& bytes, const QString& encoding);

// Every column of a row.
constexpr int all_csv_columns = std::numeric_limits<int>::max();

// Comma-separated fields with double-quote quoting ("" inside quotes is one quote; a quoted field may
// span lines); lines end in CRLF, LF or CR; blank lines are skipped. Rows keep their own lengths.
// Only the first `kept_columns` cells of a row (at least one) hold their text; the rest are there, empty.
// Throws SheetError past the sheet limits.
QVector<QStringList> parse_csv(const QString& text, int kept_columns = all_csv_columns);

// The file's bytes, or a SheetError when it cannot be read or is beyond any real list.
QByteArray read_csv_file(const QString& path);

// detect_encoding of a file, reading only as much of it as the detector's sample takes; once *cancel is
// set, it stops at its next piece with what it has.
std::optional<DetectedEncoding> detect_file_encoding(const QString& path, const std::atomic<bool>* cancel = nullptr);
// What detect_file_encoding most likely names for the file, guessed from its head ("UTF-8" or "EUC-KR"), or
// nullopt when the head is ASCII and tells nothing.
std::optional<QString> likely_file_encoding(const QString& path);
// Whether two names of encodings decode alike (decode_strict reads "EUC-KR" and "cp949" the same way).
bool same_decoder(const QString& a, const QString& b);

class CsvRows;
class StrictDecoder;

// CSV bytes decoded and parsed as they arrive, so that a big file is held neither whole as bytes nor
// whole as text. The rows are those parse_csv gives for decode_strict's text.
class CsvStream {
public:
    // `kept_columns` as parse_csv's. `file_start` false for bytes that follow a line break of the file, whose
    // text keeps a leading U+FEFF.
    explicit CsvStream(const QString& encoding, int kept_columns = all_csv_columns, bool file_start = true);
    ~CsvStream();
    CsvStream(const CsvStream&) = delete;
    CsvStream& operator=(const CsvStream&) = delete;

    // The next bytes. False once the bytes so far do not decode; later bytes are then ignored.
    bool add(const char* data, int size);
    // After the last bytes: the rows, or nullopt when the bytes do not decode. Bytes that decode but do not
    // parse throw parse_csv's SheetError.
    std::optional<QVector<QStringList>> finish();

    // After the last bytes of a part of a file that ends in a line break, instead of finish(): false when the
    // bytes do not decode. Its rows are then rows_so_far(), whole if ends_row().
    bool finish_part();
    // The part's text ends at the end of a row, and parsed without error.
    bool ends_row() const { return text_.isEmpty() && !parse_error_; }
    const std::optional<SheetError>& parse_error() const { return parse_error_; }
    QVector<QStringList>& rows_so_far();
    qint64 cells_so_far() const;

private:
    bool decode(const char* data, int size, bool flush);
    void parse(bool last);

    std::unique_ptr<StrictDecoder> decoder_;
    bool failed_ = false;
    bool start_ = true; // no character decoded yet (a byte-order mark may come)
    QString text_;      // decoded and not yet parsed: the row under way
    int wanted_ = 0;    // the size text_ must reach before the row is tried again
    std::unique_ptr<CsvRows> rows_;
    std::optional<SheetError> parse_error_;
};

// read_csv_file's checks, then the file through a CsvStream a piece at a time: its rows, or nullopt when
// it does not decode in `encoding`. `kept_columns` as parse_csv's.
std::optional<QVector<QStringList>> read_csv_rows(const QString& path, const QString& encoding,
                                                  int kept_columns = all_csv_columns);
