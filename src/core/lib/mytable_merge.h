#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

// The merge tab's sheet: one row per recipient, one column per title of the loaded file. The send panel
// reads `_headers`, `_checked` and `_data` directly.
class ExcelMergeTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ExcelMergeTableModel(QVector<QStringList> data, QStringList headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void toggleHeaderCheck(int section);
    QStringList getCheckedHeaders() const;
    int get_column_index(const QString& title) const;
    bool removeRow(int row);
    // Keeps the rows whose flag is false, in order, in one pass; the view sees one reset.
    void remove_marked_rows(const QVector<bool>& marked);

    QVector<QStringList> _data;
    QStringList _headers;
    QVector<bool> _checked;
};

// What the receiver check made of the rows.
struct ReceiverCheck {
    int total = 0;
    int invalid = 0;
    int duplicates = 0;
    int kept() const { return total - invalid - duplicates; }
};

// Checks every row's cell in `column` as a mobile number: a row without one, or (unless allow_duplicates)
// with a number an earlier row has, is removed; the others get the number in the 3-4-4 form.
ReceiverCheck apply_receiver_column(ExcelMergeTableModel& model, int column, bool allow_duplicates);
