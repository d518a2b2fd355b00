// A big CSV file read in parts at once, cut after line breaks, with the read in one part as the fallback.

#include "lib/sheets/csv_reader.h"

#include "lib/sheets/cell.h"
#include "lib/sheets/csv_file.h"
#include "lib/thread/run_pieces.h"
#include "lib/thread/work_stop.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Below this a file is read as one part: threads cost more than they save.
constexpr qint64 min_parted_bytes = qint64(1) << 20;

// Encodings in which a line-break byte is always a line break, never part of another character: cut after
// one, each part decodes on its own as it would in the whole.
bool cuts_at_line_breaks(const QString& encoding)
{
    const QString e = encoding.toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    return e == QLatin1String("utf8") || same_decoder(encoding, QStringLiteral("cp949"));
}

// Where the parts of f start: 0, then just after the first line break past each count-th of the file, where
// there is one before the next.
std::vector<qint64> part_starts(QFile& f, int count)
{
    std::vector<qint64> starts{0};
    const qint64 size = f.size();
    QByteArray buffer(1 << 12, Qt::Uninitialized);
    for (int k = 1; k < count; ++k) {
        qint64 at = std::max(size / count * k, starts.back());
        const qint64 next = size / count * (k + 1);
        if (!f.seek(at))
            break;
        qint64 found = -1;
        while (found < 0 && at < next) {
            const qint64 got = f.read(buffer.data(), buffer.size());
            if (got <= 0)
                break;
            const void* nl = std::memchr(buffer.constData(), '\n', std::size_t(got));
            if (nl)
                found = at + (static_cast<const char*>(nl) - buffer.constData()) + 1;
            at += got;
        }
        if (found > starts.back() && found < size)
            starts.push_back(found);
    }
    return starts;
}

using CsvRowsRead = std::optional<QVector<QStringList>>;

struct CsvPart {
    bool decoded = false;
    bool whole = false; // ends at the end of a row and parsed without error
    std::optional<SheetError> error;
    QVector<QStringList> rows;
    qint64 cells = 0;
    bool beyond = false; // ended early, the parts together past the cells a sheet may have
};

CsvPart read_part(const QString& path, const QString& encoding, int kept_columns, qint64 start, qint64 length,
                  bool last, const std::atomic<bool>& cancel, std::atomic<qint64>& all_cells)
{
    QFile f(path);
    csv::open_csv(f);
    if (!f.seek(start))
        throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(f.errorString()));
    CsvStream stream(encoding, kept_columns, start == 0);
    CsvPart part;
    part.decoded = true;
    qint64 counted = 0; // of the part's cells, in all_cells
    csv::read_pieces(
        f,
        [&](const char* data, int size) {
            if (cancel)
                throw PieceCancelled();
            if (!(part.decoded = stream.add(data, size)))
                return false;
            // The parts hold no more cells together than a read in one part would before it fails.
            const qint64 cells = stream.cells_so_far();
            part.beyond = all_cells.fetch_add(cells - counted) + (cells - counted) > sheet_limits::max_cells;
            counted = cells;
            return !part.beyond;
        },
        length);
    if (!part.decoded || part.beyond)
        return part;
    if (last) {
        try {
            CsvRowsRead rows = stream.finish();
            part.decoded = bool(rows);
            if (rows)
                part.rows = std::move(*rows);
            part.whole = true;
        } catch (const SheetError& e) {
            part.error = e;
        }
    } else {
        part.decoded = stream.finish_part();
        part.whole = stream.ends_row();
        part.error = stream.parse_error();
        part.rows = std::move(stream.rows_so_far());
    }
    part.cells = stream.cells_so_far();
    return part;
}

// The file read in parts at once, each from one of `starts` to the next: what a read in one part gives, or
// nullopt when the parts cannot tell it (a quoted line break across a cut, an error whose line only a read
// from the start knows, limits only the whole reaches), which a read in one part then tells.
std::optional<CsvRowsRead> read_parts(const QString& path, const QString& encoding, int kept_columns,
                                      const std::vector<qint64>& starts)
{
    const int count = int(starts.size());
    std::vector<CsvPart> parts(starts.size());
    std::atomic<qint64> all_cells{0};
    run_pieces(count, [&](int i, const std::atomic<bool>& cancel) {
        const bool last = i + 1 == count;
        const qint64 length = last ? std::numeric_limits<qint64>::max() : starts[i + 1] - starts[i];
        parts[i] = read_part(path, encoding, kept_columns, starts[i], length, last, cancel, all_cells);
    });
    for (const CsvPart& part : parts) {
        if (!part.decoded)
            return std::optional<CsvRowsRead>(std::in_place, std::nullopt);
    }
    // What is left unread may not decode, which would count before any error.
    if (std::any_of(parts.begin(), parts.end(), [](const CsvPart& part) { return part.beyond; }))
        return std::nullopt;
    // The first part starts the file: its error is the whole's first.
    if (parts.front().error)
        throw *parts.front().error;
    qint64 rows = 0;
    qint64 cells = 0;
    for (const CsvPart& part : parts) {
        if (!part.whole)
            return std::nullopt;
        rows += part.rows.size();
        cells += part.cells;
    }
    if (rows > sheet_limits::max_rows || cells > sheet_limits::max_cells)
        return std::nullopt;
    QVector<QStringList> all = std::move(parts.front().rows);
    all.reserve(int(rows));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        for (QStringList& row : parts[i].rows)
            all.push_back(std::move(row));
        parts[i].rows = QVector<QStringList>();
    }
    return std::optional<CsvRowsRead>(std::in_place, std::move(all));
}

} // namespace

std::optional<QVector<QStringList>> read_csv_rows(const QString& path, const QString& encoding, int kept_columns)
{
    QFile f(path);
    csv::open_csv(f);
    if (f.size() >= min_parted_bytes && cuts_at_line_breaks(encoding)) {
        const std::vector<qint64> starts = part_starts(f, piece_count());
        if (starts.size() > 1) {
            std::optional<CsvRowsRead> parted = read_parts(path, encoding, kept_columns, starts);
            if (parted)
                return std::move(*parted);
        }
        if (!f.seek(0))
            throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(f.errorString()));
    }
    CsvStream stream(encoding, kept_columns);
    bool decoded = true;
    csv::read_pieces(f, [&](const char* data, int size) { return decoded = stream.add(data, size); });
    if (!decoded)
        return std::nullopt;
    return stream.finish();
}
