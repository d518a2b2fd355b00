/*
 * Holds a three-column table of name, phone and remark for Qt views. A phone is kept either as an
 * integer, when it is an 11-digit mobile number, or as text; a nonzero number takes precedence
 * over the text, and its dashes are written only when the cell is read. append_pairs and
 * append_recipients bring names and phones into this form, with entry_of doing the conversion,
 * while append_rows, insertRows and setData store text as given. Changes to the row count are
 * announced to the views through Qt's begin and end calls.
 */
#include "lib/mytable.h"

#include "lib/func.h"

namespace {

// Whether 11 digits, given as their value, start with a mobile prefix, which format_phone_number writes 3-4-4.
bool mobile_prefix(quint64 number)
{
    // The leading zero is lost in the value: 01012345678 is 1012345678, which divided by 100000000
    // gives 10. An 11-digit number starting with 1 gives at least 100 and fails.
    const quint64 prefix = number / 100000000;
    return prefix == 10 || prefix == 11 || (prefix >= 16 && prefix <= 19);
}

// The digits of a phone of exactly 11 ASCII digits with a mobile prefix, whose written form is always
// 3-4-4, as one integer; 0 for any other phone.
quint64 plain_mobile(QStringView phone)
{
    if (phone.size() != 11)
        return 0;
    quint64 value = 0;
    for (const QChar c : phone) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return mobile_prefix(value) ? value : 0;
}

QString written_mobile(quint64 number)
{
    QString out(13, Qt::Uninitialized);
    QChar* o = out.data();
    // Fills from the right, so every uninitialized character gets written; once the digits run
    // out, number is 0 and supplies the lost leading zero: 1012345678 becomes 010-1234-5678.
    for (int i = 12; i >= 0; --i) {
        if (i == 3 || i == 8) {
            o[i] = QLatin1Char('-');
            continue;
        }
        o[i] = QLatin1Char(char('0' + number % 10));
        number /= 10;
    }
    return out;
}

} // namespace

MyTableModel::MyTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int MyTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_.size();
}

int MyTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant MyTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= 3)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    // An editor opened in place starts from the text it edits; an empty one would wipe the cell.
    case Qt::EditRole:
        return cell(rows_.at(index.row()), index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant MyTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("이름");
    case 1:
        return QStringLiteral("전화");
    case 2:
        return QStringLiteral("비고");
    default:
        return {};
    }
}

Qt::ItemFlags MyTableModel::flags(const QModelIndex& index) const
{
    // Qt's item-model contract gives the root no flags of its own.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool MyTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rows_.size() || index.column() >= 3)
        return false;
    Entry& entry = rows_[index.row()];
    switch (index.column()) {
    case 0:
        entry.name = value.toString();
        break;
    case 1:
        entry.phone = value.toString();
        // cell() prefers a nonzero number, so without this the old phone would still show after
        // the edit.
        entry.number = 0;
        break;
    default:
        entry.remark = value.toString();
        break;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool MyTableModel::insertRows(int position, const QStringList& row_values)
{
    // A position out of range moves to the nearest end, as beginInsertRows needs one between 0 and
    // the row count.
    position = qBound(0, position, rows_.size());
    Entry entry;
    entry.name = row_values.value(0);
    entry.phone = row_values.value(1);
    entry.remark = row_values.value(2);
    beginInsertRows(QModelIndex(), position, position);
    rows_.insert(position, std::move(entry));
    endInsertRows();
    return true;
}

void MyTableModel::append_rows(const QVector<Row>& rows)
{
    QVector<Entry> entries;
    entries.reserve(rows.size());
    for (const Row& row : rows)
        entries.push_back({row[0], row[1], 0, row[2]});
    append_entries(std::move(entries));
}

void MyTableModel::append_pairs(const QVector<QPair<QString, QString>>& pairs)
{
    QVector<Entry> entries;
    entries.reserve(pairs.size());
    for (const auto& pair : pairs) {
        // 0 means the phone is no plain mobile number, so its text goes through
        // format_phone_number instead.
        const quint64 number = plain_mobile(pair.second);
        entries.push_back(entry_of(pair.first, pair.second, number ? std::optional<quint64>(number) : std::nullopt));
    }
    append_entries(std::move(entries));
}

void MyTableModel::append_recipients(QVector<RecipientRow> rows)
{
    const auto kept_as_is = [](const RecipientRow& row) {
        return row.phone.isEmpty() && mobile_prefix(row.number) && row.remark.isEmpty() &&
               row.name != QLatin1String("nan");
    };
    // Only a row in another form is rewritten, so a batch of plain numbers shared with its sender stays shared.
    for (int i = 0; i < rows.size(); ++i) {
        // at() reads without detaching; the non-const rows[i] below is what copies a shared batch.
        const RecipientRow& row = rows.at(i);
        if (kept_as_is(row))
            continue;
        // Built in full before rows[i] is written, since that write may detach the vector that row
        // refers into. The remark comes out empty, as entry_of sets none.
        Entry settled =
            entry_of(row.name, row.phone, row.phone.isEmpty() ? std::optional<quint64>(row.number) : std::nullopt);
        rows[i] = std::move(settled);
    }
    append_entries(std::move(rows));
}

MyTableModel::Entry MyTableModel::entry_of(const QString& name, const QString& phone, std::optional<quint64> digits)
{
    Entry entry;
    if (name != QLatin1String("nan"))
        entry.name = name;
    // Digits that form no mobile number are padded back to 11 before formatting: 7012345678
    // becomes 07012345678.
    if (digits && mobile_prefix(*digits))
        entry.number = *digits;
    else if (digits)
        entry.phone = format_phone_number(QStringLiteral("%1").arg(*digits, 11, 10, QLatin1Char('0')));
    else
        entry.phone = format_phone_number(phone);
    return entry;
}

void MyTableModel::append_entries(QVector<Entry> entries)
{
    // beginInsertRows needs a last row not below the first, which an empty batch would break.
    if (entries.isEmpty())
        return;
    const int first = rows_.size();
    beginInsertRows(QModelIndex(), first, first + entries.size() - 1);
    // An empty table takes over the batch's buffer instead of copying its entries.
    if (rows_.isEmpty())
        rows_ = std::move(entries);
    else
        rows_ += entries;
    endInsertRows();
}

MyTableModel::Row MyTableModel::row_at(int row) const
{
    // at() requires row to be within the table; a phone stored as a number comes back in its
    // dashed form.
    const Entry& entry = rows_.at(row);
    return {cell(entry, 0), cell(entry, 1), cell(entry, 2)};
}

QString MyTableModel::cell(const Entry& entry, int column)
{
    switch (column) {
    case 0:
        return entry.name;
    case 1:
        return entry.number ? written_mobile(entry.number) : entry.phone;
    default:
        return entry.remark;
    }
}

bool MyTableModel::removeRows(int position, int count, const QModelIndex& parent)
{
    if (parent.isValid() || count <= 0 || position < 0 || position + count > rows_.size())
        return false;
    beginRemoveRows(QModelIndex(), position, position + count - 1);
    rows_.remove(position, count);
    endRemoveRows();
    // Sent once per call, not per row, and after endRemoveRows, so receivers see the table already
    // shortened.
    emit rowDeleted();
    return true;
}

bool MyTableModel::removeRow(int position, int count)
{
    return removeRows(position, count);
}

void MyTableModel::clear()
{
    // A reset invalidates the indexes that views hold; rowDeleted is not emitted here.
    beginResetModel();
    rows_.clear();
    endResetModel();
}
