/*
 * Holds a loaded sheet as an editable table and turns one of its columns into checked mobile
 * numbers. The constructor gives every row as many cells as there are headers, and the other
 * methods index cells on the strength of that. Edits go into `_data` in place, while ticks on the
 * headers live in `_checked`, which runs parallel to `_headers`. The receiver check rewrites cells
 * directly, then announces its work once, either through the reset in remove_marked_rows or
 * through one dataChanged over the column.
 */
#include "lib/mytable_merge.h"

#include "lib/func.h"

ExcelMergeTableModel::ExcelMergeTableModel(QVector<QStringList> data, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), _data(std::move(data)), _headers(std::move(headers)),
      _checked(_headers.size(), false)
{
    // A row of another width would let a view or a merge read past its end.
    // Read through at() first: rows still shared with the reader's copy are not copied when all fit.
    const int width = _headers.size();
    for (int i = 0; i < _data.size(); ++i) {
        if (_data.at(i).size() == width)
            continue;
        // The non-const operator[] detaches `_data` from any shared copy, so it is reached only
        // for a row that needs mending: with three headers, a row of two cells gains an empty one
        // and a row of five loses its last two.
        QStringList& row = _data[i];
        while (row.size() < width)
            row.append(QString());
        while (row.size() > width)
            row.removeLast();
    }
}

int ExcelMergeTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _data.size();
}

int ExcelMergeTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _headers.size();
}

QVariant ExcelMergeTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _data.size() || index.column() >= _headers.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    // An editor opened in place starts from the text it edits; an empty one would wipe the cell.
    case Qt::EditRole:
        return _data.at(index.row()).at(index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

bool ExcelMergeTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= _data.size() || index.column() >= _headers.size())
        return false;
    _data[index.row()][index.column()] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole});
    return true;
}

Qt::ItemFlags ExcelMergeTableModel::flags(const QModelIndex& index) const
{
    // Qt's item-model contract gives the root no flags of its own.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant ExcelMergeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < _headers.size())
        return _headers.at(section);
    return {};
}

void ExcelMergeTableModel::toggleHeaderCheck(int section)
{
    if (section < 0 || section >= _checked.size())
        return;
    _checked[section] = !_checked[section];
    emit headerDataChanged(Qt::Horizontal, section, section);
}

QStringList ExcelMergeTableModel::getCheckedHeaders() const
{
    QStringList out;
    for (int i = 0; i < _headers.size(); ++i) {
        if (_checked.value(i))
            out << _headers.at(i);
    }
    return out;
}

int ExcelMergeTableModel::get_column_index(const QString& title) const
{
    // The first of several equal titles wins, and an unknown title gives -1, which
    // apply_receiver_column turns away.
    return _headers.indexOf(title);
}

bool ExcelMergeTableModel::removeRow(int row)
{
    if (row < 0 || row >= _data.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    _data.remove(row);
    endRemoveRows();
    return true;
}

void ExcelMergeTableModel::remove_marked_rows(const QVector<bool>& marked)
{
    beginResetModel();
    int out = 0;
    // Kept rows slide down over the marked ones: with flags false, true, false, row 2 moves to
    // place 1 and the resize leaves two rows. A flag list shorter than the table counts as false
    // for the rest.
    for (int i = 0; i < _data.size(); ++i) {
        if (marked.value(i))
            continue;
        // Until a row has been dropped both indexes agree, and the row must not be moved onto
        // itself.
        if (out != i)
            _data[out] = std::move(_data[i]);
        ++out;
    }
    _data.resize(out);
    endResetModel();
}

ReceiverCheck apply_receiver_column(ExcelMergeTableModel& model, int column, bool allow_duplicates)
{
    ReceiverCheck check;
    check.total = model._data.size();
    // A column out of range leaves all rows alone, so the result has only its total set and kept()
    // equals it.
    if (column < 0 || column >= model._headers.size())
        return check;
    const QString not_mobile = QStringLiteral("not_mobile");
    QVector<bool> marked(check.total, false);
    SeenNumbers seen(allow_duplicates ? 0 : check.total);
    for (int row = 0; row < check.total; ++row) {
        QString& cell = model._data[row][column];
        QString number = isMobile(QStringView(cell).trimmed());
        // Tested before the duplicate check, so that the shared "not_mobile" text is never
        // registered as a number and its repeats count as invalid, not as duplicates.
        if (number == not_mobile) {
            marked[row] = true;
            ++check.invalid;
        } else if (!allow_duplicates && !seen.first_time(number)) {
            marked[row] = true;
            ++check.duplicates;
        } else {
            cell = std::move(number);
        }
    }
    // The reset also covers the cells rewritten above; dataChanged is needed only when no row
    // goes, and an empty table has no last row to name.
    if (check.invalid + check.duplicates > 0) {
        model.remove_marked_rows(marked);
    } else if (check.total > 0) {
        emit model.dataChanged(model.index(0, column), model.index(check.total - 1, column), {Qt::DisplayRole});
    }
    return check;
}
