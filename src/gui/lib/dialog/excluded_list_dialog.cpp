/*
 * Shows the excluded entries in a three-column table and saves the same list as CSV on request.
 * The dialog and its table model each hold the entries by value, so neither depends on the vector
 * passed to the constructor. The view asks the model for the cells it needs, while the save button
 * leads through the file choice to save_csv, which builds its output from the entries and not from
 * the table. The outcome of a save is written into the label under the table.
 */
#include "lib/dialog/excluded_list_dialog.h"

#include "lib/modal.h"
#include "lib/send_counts.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QAbstractTableModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The entries as a read-only table; a model rather than items, so a list of 100,000 opens at once.
class ExcludedModel : public QAbstractTableModel {
public:
    // The vector is implicitly shared, so taking the entries by value copies no entry as long as
    // neither side changes them.
    ExcludedModel(const QVector<ExcludedEntry>& entries, bool from_file, QObject* parent)
        : QAbstractTableModel(parent), entries_(entries), from_file_(from_file)
    {
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A valid parent is a cell, and cells of a flat table have no children; the column count
        // follows the same rule.
        return parent.isValid() ? 0 : entries_.size();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= entries_.size())
            return {};
        const ExcludedEntry& e = entries_.at(index.row());
        if (role == Qt::TextAlignmentRole)
            return index.column() == 1 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
        // The tooltip gives the same text as the cell, so a line too long for its column can be
        // read by hovering over it.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case 0:
            return e.number;
        case 1:
            return e.read;
        default:
            return excluded_reason_text(e.reason);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The vertical header gets no text from here; the dialog hides it anyway.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case 0:
            // The first column counts rows when the entries come from a file and lines otherwise.
            return from_file_ ? QStringLiteral("행") : QStringLiteral("줄");
        case 1:
            return QStringLiteral("읽은 내용");
        default:
            return QStringLiteral("사유");
        }
    }

private:
    QVector<ExcludedEntry> entries_;
    bool from_file_;
};

} // namespace

ExcludedListDialog::ExcludedListDialog(const QVector<ExcludedEntry>& entries, bool from_file, QWidget* parent)
    : QDialog(parent), entries_(entries)
{
    setObjectName(QStringLiteral("excluded_list_dialog"));
    setWindowTitle(QStringLiteral("Tevano 제외된 목록"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(520, 420);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("excluded_table"));
    // setModel does not take ownership, so the table is made the model's parent and deletes it.
    table->setModel(new ExcludedModel(entries_, from_file, table));
    table->verticalHeader()->hide();
    // With fixed heights no row is measured by its contents, which matters for a list of many
    // thousands.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    // The read text takes the width that the 70 and 100 pixel columns leave.
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setColumnWidth(0, 70);
    table->setColumnWidth(2, 100);

    status_label = new QLabel(this);
    status_label->setObjectName(QStringLiteral("status_label"));
    // Plain text shows a path or a system message literally, even if it contains characters that
    // look like markup.
    status_label->setTextFormat(Qt::PlainText);
    status_label->setWordWrap(true);

    save_button = new QPushButton(QStringLiteral("CSV로 저장"), this);
    save_button->setObjectName(QStringLiteral("save_csv_button"));
    auto* close_button = new QPushButton(QStringLiteral("닫기"), this);
    for (QPushButton* button : {save_button, close_button}) {
        button->setFixedSize(100, 30);
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("role", QStringLiteral("excluded_button"));
    }
    connect(save_button, &QPushButton::clicked, this, &ExcludedListDialog::choose_and_save);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(save_button);
    buttons->addWidget(close_button);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("추가되지 않은 항목 %1건").arg(with_thousands(entries.size())), this));
    layout->addWidget(table);
    layout->addWidget(status_label);
    layout->addLayout(buttons);
}

void ExcludedListDialog::choose_and_save()
{
    FileDialogRequest request;
    request.parent = this;
    request.title = QStringLiteral("CSV로 저장");
    request.proposed = QDir::homePath() + QStringLiteral("/제외된 목록.csv");
    request.filter = QStringLiteral("CSV 파일 (*.csv)");
    request.save = true;
    request.default_suffix = QStringLiteral("csv");
    const QString path = choose_file(request);
    // An empty path counts as no choice: nothing is written and the status label keeps its text.
    if (!path.isEmpty())
        save_csv(path);
}

bool ExcludedListDialog::save_csv(const QString& path)
{
    // Written whole or not at all: a failed save leaves no half file behind.
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure. After a failed write commit is
    // not reached, and QSaveFile drops its temporary file when it goes out of scope, so an
    // existing file at path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(excluded_entries_csv(entries_)) < 0 || !file.commit()) {
        status_label->setText(QStringLiteral("저장하지 못했습니다: ") + file.errorString());
        return false;
    }
    status_label->setText(QStringLiteral("저장하였습니다: ") + QDir::toNativeSeparators(path));
    return true;
}
