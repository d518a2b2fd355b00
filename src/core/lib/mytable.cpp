#include "lib/mytable.h"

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
        return rows_.at(index.row()).at(index.column());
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
    rows_[index.row()][index.column()] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool MyTableModel::insertRows(int position, const QStringList& row_values)
{
    position = qBound(0, position, rows_.size());
    Row row;
    for (int i = 0; i < 3; ++i)
        row[i] = row_values.value(i);
    beginInsertRows(QModelIndex(), position, position);
    rows_.insert(position, std::move(row));
    endInsertRows();
    return true;
}

void MyTableModel::append_rows(QVector<Row> rows)
{
    if (rows.isEmpty())
        return;
    const int first = rows_.size();
    beginInsertRows(QModelIndex(), first, first + rows.size() - 1);
    if (rows_.isEmpty())
        rows_ = std::move(rows);
    else
        rows_ += rows;
    endInsertRows();
}

bool MyTableModel::removeRows(int position, int count, const QModelIndex& parent)
{
    if (parent.isValid() || count <= 0 || position < 0 || position + count > rows_.size())
        return false;
    beginRemoveRows(QModelIndex(), position, position + count - 1);
    rows_.remove(position, count);
    endRemoveRows();
    emit rowDeleted();
    return true;
}

bool MyTableModel::removeRow(int position, int count)
{
    return removeRows(position, count);
}

void MyTableModel::clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}
