#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

#include <array>

// The recipient list: rows of name, phone and an always-empty remark, the one store the view and the
// send panel read.
class MyTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = std::array<QString, 3>;

    explicit MyTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int position, int count, const QModelIndex& parent = QModelIndex()) override;

    using QAbstractTableModel::insertRows;
    // One row at position, its values padded with empty texts to three.
    bool insertRows(int position, const QStringList& row_values);
    // Rows appended at the end in one insertion, so a large batch costs the view one update.
    void append_rows(QVector<Row> rows);
    bool removeRow(int position, int count = 1);
    void clear();

    const Row& row_at(int row) const { return rows_.at(row); }

signals:
    void rowDeleted();

private:
    QVector<Row> rows_;
};
