#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// The picker of 100 symbols; a click inserts one at the message field's cursor and closes the picker.
class SpecialCharDialog : public QDialog {
    Q_OBJECT
public:
    explicit SpecialCharDialog(QPlainTextEdit* editor, QWidget* parent = nullptr);

    QPlainTextEdit* editor = nullptr;
    QStringList special_chars;

public slots:
    void insert_char(const QString& ch);
};
