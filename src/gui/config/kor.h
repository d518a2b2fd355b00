#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

class QMenu;

// Text fields whose context menu is in Korean; nothing else differs from their Qt bases.

class KoreanLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // The menu a context-menu request shows; the caller owns it.
    QMenu* build_context_menu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class KoreanPlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
    QMenu* build_context_menu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class KoreanTextEdit : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;
    QMenu* build_context_menu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
