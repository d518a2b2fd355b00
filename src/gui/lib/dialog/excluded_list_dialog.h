#pragma once

#include "lib/recipients.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

// Lists the lines or rows a paste or a file left out, and why; they can be saved as CSV.
class ExcludedListDialog : public QDialog {
    Q_OBJECT
public:
    ExcludedListDialog(const QVector<ExcludedEntry>& entries, bool from_file, QWidget* parent = nullptr);

    // Writes the list to path; false, with the reason shown in the dialog, when it cannot.
    bool save_csv(const QString& path);

    QTableView* table = nullptr;
    QPushButton* save_button = nullptr;
    QLabel* status_label = nullptr;

private:
    void choose_and_save();

    QVector<ExcludedEntry> entries_;
};
