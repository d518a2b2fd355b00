#include "lib/recipients.h"

#include "lib/thread/run_pieces.h"
#include "lib/thread/work_stop.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kNotMobile = QStringLiteral("not_mobile");
const QString kNoCell;

// Of the first two cells, the one that is a mobile number gives the number and the other the name.
std::optional<RecipientPair> pair_of(QStringView first, std::optional<QStringView> second)
{
    QString a = isMobile(first);
    if (a != kNotMobile)
        return RecipientPair(second ? second->toString() : QString(), a);
    if (second) {
        QString b = isMobile(*second);
        if (b != kNotMobile)
            return RecipientPair(first.toString(), b);
    }
    return std::nullopt;
}

// pair_of without making a string of a plain number.
std::optional<RecipientRow> row_of(QStringView first, std::optional<QStringView> second)
{
    const auto number_in = [](QStringView cell, RecipientRow* row) {
        switch (mobile_number(cell, &row->number)) {
        case MobileScan::Mobile:
            return true;
        case MobileScan::NotMobile:
            return false;
        case MobileScan::Unsure:
            break;
        }
        row->phone = isMobile(cell);
        if (row->phone != kNotMobile)
            return true;
        row->phone.clear();
        return false;
    };
    RecipientRow row;
    if (number_in(first, &row)) {
        if (second)
            row.name = second->toString();
        return row;
    }
    if (second && number_in(*second, &row)) {
        row.name = first.toString();
        return row;
    }
    return std::nullopt;
}

constexpr quint64 kNoValue = ~quint64(0);

// The value of exactly 11 ASCII digits.
bool ascii_digits_value(QStringView text, quint64* value)
{
    if (text.size() != 11)
        return false;
    quint64 v = 0;
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    *value = v;
    return true;
}

// The 11 digits of a mobile number held as its value, in the 3-4-4 form with dashes; `cell` itself when it
// already spells them so, which keeps one string for both.
QString mobile_text(quint64 number, bool dashes, const QString& cell = kNoCell)
{
    char d[11];
    for (int i = 10; i >= 0; --i) {
        d[i] = char('0' + number % 10);
        number /= 10;
    }
    QChar out[13];
    int n = 0;
    for (int i = 0; i < 11; ++i) {
        if (dashes && (i == 3 || i == 7))
            out[n++] = QLatin1Char('-');
        out[n++] = QLatin1Char(d[i]);
    }
    if (QStringView(cell) == QStringView(out, n))
        return cell;
    return QString(out, n);
}

// Collects the entries of one paste or file. What was read at an entry becomes text only for an entry left
// out: read_of(source) gives it, source being the caller's index of the entry.
class BatchBuilder {
public:
    // compact: the rows go to batch.compact, with no strings made for plain numbers.
    explicit BatchBuilder(std::function<QString(int)> read_of, bool compact = false)
        : read_of_(std::move(read_of)), compact_(compact)
    {
    }

    void add(int number, int source, QStringView first, std::optional<QStringView> second)
    {
        ++batch_.total_count;
        bool valid = false;
        if (compact_) {
            if (auto row = row_of(first, second)) {
                batch_.compact.push_back(std::move(*row));
                valid = true;
            }
        } else if (auto pair = pair_of(first, second)) {
            batch_.pairs.push_back(std::move(*pair));
            valid = true;
        }
        if (valid) {
            numbers_.push_back(number);
            sources_.push_back(source);
        } else {
            batch_.excluded.push_back({number, read_of_(source), ExcludedEntry::BadNumber});
        }
    }

    // add for the cells of a file's row: a plain number is checked and de-duplicated as its value, and the
    // row's own strings are kept where they serve as the name or the 3-4-4 form.
    void add_cells(int number, int source, const QString& first, const QString* second)
    {
        ++batch_.total_count;
        const auto take = [this](const QString& phone, const QString& name) {
            quint64 value = 0;
            switch (mobile_number(phone, &value)) {
            case MobileScan::Mobile:
                batch_.pairs.push_back(RecipientPair(name, mobile_text(value, true, phone)));
                values_.push_back(value);
                return true;
            case MobileScan::NotMobile:
                return false;
            case MobileScan::Unsure:
                break;
            }
            QString formed = isMobile(phone);
            if (formed == kNotMobile)
                return false;
            batch_.pairs.push_back(RecipientPair(name, formed));
            values_.push_back(kNoValue);
            return true;
        };
        if (take(first, second ? *second : kNoCell) || (second && take(*second, first))) {
            numbers_.push_back(number);
            sources_.push_back(source);
        } else {
            batch_.excluded.push_back({number, read_of_(source), ExcludedEntry::BadNumber});
        }
    }

    void reserve(int entries)
    {
        if (compact_)
            batch_.compact.reserve(entries);
        else
            batch_.pairs.reserve(entries);
        values_.reserve(std::size_t(entries));
        numbers_.reserve(entries);
        sources_.reserve(entries);
    }

    // One pass over the valid pairs: the first of each number is kept, a repeat joins the left-out entries
    // in the order of the input.
    RecipientBatch finish()
    {
        SeenNumbers seen(numbers_.size());
        settle(seen, 0);
        return std::move(batch_);
    }

    // finish for a paste read in compact pieces, in order, each numbering its lines from 1: lines[i] is how
    // many pieces[i] had.
    static RecipientBatch finish_pieces(std::vector<BatchBuilder>& pieces, const std::vector<int>& lines)
    {
        int valid = 0;
        for (const BatchBuilder& piece : pieces)
            valid += piece.numbers_.size();
        SeenNumbers seen(valid);
        RecipientBatch& out = pieces.front().batch_;
        pieces.front().settle(seen, 0);
        out.compact.reserve(valid);
        int offset = lines.front();
        for (std::size_t p = 1; p < pieces.size(); ++p) {
            BatchBuilder& piece = pieces[p];
            piece.settle(seen, offset);
            offset += lines[p];
            for (RecipientRow& row : piece.batch_.compact)
                out.compact.push_back(std::move(row));
            out.excluded += piece.batch_.excluded;
            out.phone_count += piece.batch_.phone_count;
            out.total_count += piece.batch_.total_count;
        }
        return std::move(out);
    }

private:
    // finish's pass with the given seen numbers, the entries' numbers moved on by line_offset.
    void settle(SeenNumbers& seen, int line_offset)
    {
        batch_.phone_count = numbers_.size();
        QVector<ExcludedEntry> bad = std::move(batch_.excluded);
        batch_.excluded.clear();
        for (ExcludedEntry& entry : bad)
            entry.number += line_offset;
        int next_bad = 0;
        QString digits;
        // The compact rows kept move down in place over the repeats.
        QVector<RecipientRow>& compact = batch_.compact;
        int kept = 0;
        if (!compact_)
            batch_.rows.reserve(batch_.pairs.size());
        for (int i = 0; i < numbers_.size(); ++i) {
            if (compact_) {
                RecipientRow& row = compact[i];
                if (row.phone.isEmpty() ? seen.first_time_mobile(row.number) : seen.first_time(row.phone, &digits)) {
                    if (!row.phone.isEmpty())
                        row.phone = digits;
                    if (kept != i)
                        compact[kept] = std::move(row);
                    ++kept;
                    continue;
                }
            } else {
                const RecipientPair& pair = batch_.pairs.at(i);
                const quint64 value = values_.empty() ? kNoValue : values_[std::size_t(i)];
                if (value != kNoValue) {
                    if (seen.first_time_mobile(value)) {
                        batch_.rows.push_back(RecipientPair(pair.first, mobile_text(value, false)));
                        continue;
                    }
                } else if (seen.first_time(pair.second, &digits)) {
                    batch_.rows.push_back(RecipientPair(pair.first, digits));
                    continue;
                }
            }
            const int number = numbers_.at(i) + line_offset;
            while (next_bad < bad.size() && bad.at(next_bad).number < number)
                batch_.excluded.push_back(bad.at(next_bad++));
            batch_.excluded.push_back({number, read_of_(sources_.at(i)), ExcludedEntry::Duplicate});
        }
        while (next_bad < bad.size())
            batch_.excluded.push_back(bad.at(next_bad++));
        if (compact_)
            compact.resize(kept);
    }

    std::function<QString(int)> read_of_;
    bool compact_ = false;
    RecipientBatch batch_;
    std::vector<quint64> values_; // by pair: the number's value, or kNoValue for one written otherwise
    QVector<int> numbers_;
    QVector<int> sources_;
};

QString csv_field(QString text)
{
    // A cell that a spreadsheet would take for a formula is kept as text.
    static const QString formula_starts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formula_starts.contains(text.at(0)))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

} // namespace

QString excluded_reason_text(ExcludedEntry::Reason reason)
{
    return reason == ExcludedEntry::Duplicate ? QStringLiteral("중복번호") : QStringLiteral("잘못된 번호");
}

namespace {

// Reads the lines of all that start in [begin, end) into builder, numbering them from 1, with check() at
// every line; returns how many there were. An entry's source is where its line starts.
template <typename Check> int read_pasted_lines(QStringView all, int begin, int end, BatchBuilder& builder, Check check)
{
    builder.reserve(int(all.mid(begin, std::min(end, int(all.size())) - begin).count(QLatin1Char('\n'))) + 1);
    int number = 0;
    for (int start = begin; start < end;) {
        check();
        int stop = all.indexOf(QLatin1Char('\n'), start);
        if (stop < 0)
            stop = all.size();
        ++number;
        const int source = start;
        const QStringView line = all.mid(start, stop - start).trimmed();
        start = stop + 1;
        if (line.isEmpty())
            continue;
        const int tab = line.indexOf(QLatin1Char('\t'));
        std::optional<QStringView> second;
        if (tab >= 0) {
            const int next = line.indexOf(QLatin1Char('\t'), tab + 1);
            second = line.mid(tab + 1, next < 0 ? -1 : next - tab - 1);
        }
        builder.add(number, source, tab < 0 ? line : line.left(tab), second);
    }
    return number;
}

// Below this many characters a paste is read on one thread.
constexpr int kPiecesFrom = 1 << 18;

// A long paste in compact form, its lines read in count pieces on as many threads; the repeats are found
// afterwards in one pass, in the order of the lines, so the result is the one-thread read's.
RecipientBatch parse_in_pieces(QStringView all, const std::function<QString(int)>& read_of, int count)
{
    // Each piece begins at the start of a line; the last ends past the text's end, where the one-thread
    // read ends too.
    std::vector<int> bounds{0};
    for (int p = 1; p < count; ++p) {
        const int newline =
            all.indexOf(QLatin1Char('\n'), std::max(bounds.back(), int(qint64(all.size()) * p / count)));
        bounds.push_back(newline < 0 ? all.size() + 1 : newline + 1);
    }
    bounds.push_back(all.size() + 1);
    const auto n = static_cast<std::size_t>(count);
    std::vector<BatchBuilder> pieces(n, BatchBuilder(read_of, true));
    std::vector<int> lines(n, 0);
    run_pieces(count, [&](int p, const std::atomic<bool>& cancel) {
        const auto i = std::size_t(p);
        if (p == 0) {
            lines[i] = read_pasted_lines(all, bounds[i], bounds[i + 1], pieces[i], stop_point);
            return;
        }
        lines[i] = read_pasted_lines(all, bounds[i], bounds[i + 1], pieces[i], [&cancel] {
            if (cancel.load(std::memory_order_relaxed))
                throw PieceCancelled();
            if (stop_requested())
                throw WorkStopped();
        });
    });
    stop_point();
    return BatchBuilder::finish_pieces(pieces, lines);
}

RecipientBatch parse_pasted(const QString& text, bool compact)
{
    // The lines are views into text: only the cells that become a name or a number, and the lines left
    // out, are made into strings.
    const QStringView all(text);
    const std::function<QString(int)> read_of = [all](int source) {
        const int end = all.indexOf(QLatin1Char('\n'), source);
        return all.mid(source, end < 0 ? -1 : end - source).trimmed().toString();
    };
    const int pieces = piece_count();
    if (compact && all.size() >= kPiecesFrom && pieces > 1)
        return parse_in_pieces(all, read_of, pieces);
    BatchBuilder builder(read_of, compact);
    read_pasted_lines(all, 0, all.size() + 1, builder, stop_point);
    return builder.finish();
}

} // namespace

RecipientBatch parse_pasted_recipients(const QString& text)
{
    return parse_pasted(text, false);
}

RecipientBatch parse_pasted_rows(const QString& text)
{
    return parse_pasted(text, true);
}

RecipientBatch recipients_from_rows(const QVector<QStringList>& rows)
{
    BatchBuilder builder([&rows](int i) {
        const QStringList& cells = rows.at(i);
        const QString first = cells.value(0);
        return cells.size() > 1 ? first + QStringLiteral(", ") + cells.at(1) : first;
    });
    builder.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        stop_point();
        const QStringList& cells = rows.at(i);
        builder.add_cells(i + 1, i, cells.isEmpty() ? kNoCell : cells.at(0), cells.size() > 1 ? &cells.at(1) : nullptr);
    }
    return builder.finish();
}

RecipientBatch take_recipient_rows(QVector<QStringList> rows)
{
    RecipientBatch batch;
    batch.total_count = rows.size();
    batch.compact.reserve(rows.size());
    SeenNumbers seen(rows.size());
    QString digits;
    enum class Taken { No, First, Repeat };
    // As add_cells and finish, in one pass: a number written as 11 ASCII digits is held as their value, as
    // the list's table holds it.
    const auto take = [&](const QString& phone, const QString& name) {
        quint64 value = 0;
        switch (mobile_number(phone, &value)) {
        case MobileScan::Mobile:
            break;
        case MobileScan::NotMobile:
            return Taken::No;
        case MobileScan::Unsure: {
            const QString formed = isMobile(phone);
            if (formed == kNotMobile)
                return Taken::No;
            if (!seen.first_time(formed, &digits))
                return Taken::Repeat;
            if (ascii_digits_value(digits, &value))
                batch.compact.push_back({name, QString(), value});
            else
                batch.compact.push_back({name, digits, 0});
            return Taken::First;
        }
        }
        if (!seen.first_time_mobile(value))
            return Taken::Repeat;
        batch.compact.push_back({name, QString(), value});
        return Taken::First;
    };
    for (int i = 0; i < rows.size(); ++i) {
        stop_point();
        const QStringList cells = std::exchange(rows[i], QStringList());
        const QString& first = cells.isEmpty() ? kNoCell : cells.at(0);
        const QString* second = cells.size() > 1 ? &cells.at(1) : nullptr;
        Taken taken = take(first, second ? *second : kNoCell);
        if (taken == Taken::No && second)
            taken = take(*second, first);
        if (taken == Taken::First) {
            ++batch.phone_count;
            continue;
        }
        batch.phone_count += taken == Taken::Repeat;
        batch.excluded.push_back({i + 1, second ? first + QStringLiteral(", ") + *second : first,
                                  taken == Taken::Repeat ? ExcludedEntry::Duplicate : ExcludedEntry::BadNumber});
    }
    return batch;
}

QByteArray excluded_entries_csv(const QVector<ExcludedEntry>& entries)
{
    QString out = QStringLiteral("번호,읽은 내용,제외 사유\r\n");
    for (const ExcludedEntry& e : entries) {
        out += QString::number(e.number) + QLatin1Char(',') + csv_field(e.read) + QLatin1Char(',') +
               excluded_reason_text(e.reason) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}
