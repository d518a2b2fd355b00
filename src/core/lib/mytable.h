#pragma once

#include "lib/recipients.h"

#include <QAbstractTableModel>
#include <QPair>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

// The recipient list: rows of name, phone and an always-empty remark, the one store the view and the
// send panel read. A mobile number is held as an integer and written out only when asked for, so a batch
// of 100,000 rows costs no string per phone.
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
    void append_rows(const QVector<Row>& rows);
    // (name, phone) pairs appended in one insertion, the phone in its written form (format_phone_number)
    // and a name of exactly "nan" left empty.
    void append_pairs(const QVector<QPair<QString, QString>>& pairs);
    // A paste's rows, likewise. Rows already in the form the list keeps (a plain mobile number held as its
    // value, any name but "nan") are taken as they are, without a copy when the list is empty.
    void append_recipients(QVector<RecipientRow> rows);
    bool removeRow(int position, int count = 1);
    void clear();

    Row row_at(int row) const;

signals:
    void rowDeleted();

private:
    // A row as the list keeps it: phone is the written form, unless number holds a plain 11-digit mobile
    // number without its leading zero (else 0).
    using Entry = RecipientRow;
    // digits: the phone's 11 digits as their value, when they stand for it.
    static Entry entry_of(const QString& name, const QString& phone, std::optional<quint64> digits);
    static QString cell(const Entry& entry, int column);
    void append_entries(QVector<Entry> entries);

    QVector<Entry> rows_;
};
