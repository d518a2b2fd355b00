#pragma once

#include <QDialog>

class KoreanPlainTextEdit;

// Takes lines copied from a spreadsheet: name and number, or number alone.
class PasteDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasteDialog(QWidget* parent = nullptr);

    QString get_pasted_text() const;

    KoreanPlainTextEdit* text_edit = nullptr;
};
