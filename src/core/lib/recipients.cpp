#include "lib/recipients.h"

#include "lib/thread/work_stop.h"

#include <QSet>

#include <optional>

namespace {

const QString kNotMobile = QStringLiteral("not_mobile");

// Of the first two cells, the one that is a mobile number gives the number and the other the name.
std::optional<RecipientPair> pair_of(const QString& first, const QString* second)
{
    const QString a = isMobile(first);
    if (a != kNotMobile)
        return RecipientPair(second ? *second : QString(), a);
    if (second) {
        const QString b = isMobile(*second);
        if (b != kNotMobile)
            return RecipientPair(first, b);
    }
    return std::nullopt;
}

class BatchBuilder {
public:
    void add(int number, const QString& first, const QString* second, const QString& read)
    {
        ++batch_.total_count;
        if (auto pair = pair_of(first, second)) {
            batch_.pairs.push_back(std::move(*pair));
            numbers_.push_back(number);
            reads_.push_back(read);
        } else {
            batch_.excluded.push_back({number, read, ExcludedEntry::BadNumber});
        }
    }

    RecipientBatch finish()
    {
        batch_.phone_count = batch_.pairs.size();
        batch_.rows = get_unique_numbers(batch_.pairs);
        if (batch_.rows.size() < batch_.pairs.size())
            mark_duplicates();
        return std::move(batch_);
    }

private:
    void mark_duplicates()
    {
        QVector<ExcludedEntry> merged;
        merged.reserve(batch_.excluded.size() + batch_.pairs.size() - batch_.rows.size());
        QSet<QString> seen;
        seen.reserve(batch_.rows.size());
        int bad = 0;
        for (int i = 0; i < batch_.pairs.size(); ++i) {
            // The normalised number is digits and hyphens, so its digits are the de-duplication key.
            const QString key = QString(batch_.pairs.at(i).second).remove(QLatin1Char('-'));
            if (seen.contains(key)) {
                while (bad < batch_.excluded.size() && batch_.excluded.at(bad).number < numbers_.at(i))
                    merged.push_back(batch_.excluded.at(bad++));
                merged.push_back({numbers_.at(i), reads_.at(i), ExcludedEntry::Duplicate});
            } else {
                seen.insert(key);
            }
        }
        while (bad < batch_.excluded.size())
            merged.push_back(batch_.excluded.at(bad++));
        batch_.excluded = std::move(merged);
    }

    RecipientBatch batch_;
    QVector<int> numbers_;
    QStringList reads_;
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

RecipientBatch parse_pasted_recipients(const QString& text)
{
    BatchBuilder builder;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        stop_point();
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        builder.add(i + 1, parts.at(0), parts.size() > 1 ? &parts.at(1) : nullptr, line);
    }
    return builder.finish();
}

RecipientBatch recipients_from_rows(const QVector<QStringList>& rows)
{
    BatchBuilder builder;
    for (int i = 0; i < rows.size(); ++i) {
        stop_point();
        const QStringList& cells = rows.at(i);
        const QString first = cells.value(0);
        const bool two = cells.size() > 1;
        const QString read = two ? first + QStringLiteral(", ") + cells.at(1) : first;
        builder.add(i + 1, first, two ? &cells.at(1) : nullptr, read);
    }
    return builder.finish();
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
