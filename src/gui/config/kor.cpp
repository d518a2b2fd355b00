/*
 * Builds and shows Korean context menus for three kinds of Qt text field. A context-menu event
 * makes the field build a fresh menu from its current state, and run_menu shows it at the cursor
 * and destroys it afterwards. The two multi-line fields share one template, while the single-line
 * field builds its own menu because it answers for selection and undo itself, without a document
 * or cursor.
 */
#include "config/kor.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextDocument>

namespace {

// The shared menu of both multi-line fields; Edit is QPlainTextEdit or QTextEdit.
template <typename Edit> QMenu* document_menu(Edit* edit)
{
    auto* menu = new QMenu(edit);
    // Selection and undo state are read once, here; the entries do not change while the menu is
    // open.
    const bool selected = edit->textCursor().hasSelection();
    QTextDocument* doc = edit->document();
    menu->addAction(QStringLiteral("실행 취소"), edit, &Edit::undo)->setEnabled(doc->isUndoAvailable());
    menu->addAction(QStringLiteral("다시 실행"), edit, &Edit::redo)->setEnabled(doc->isRedoAvailable());
    menu->addSeparator();
    menu->addAction(QStringLiteral("잘라내기"), edit, &Edit::cut)->setEnabled(selected);
    menu->addAction(QStringLiteral("복사"), edit, &Edit::copy)->setEnabled(selected);
    menu->addAction(QStringLiteral("붙여넣기"), edit, &Edit::paste);
    // textCursor() returns a copy, yet removing text through it edits the document itself. Unlike
    // cut, this leaves the clipboard alone.
    menu->addAction(QStringLiteral("삭제"), edit, [edit] { edit->textCursor().removeSelectedText(); })
        ->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(QStringLiteral("모두 선택"), edit, &Edit::selectAll);
    return menu;
}

void run_menu(QMenu* menu, const QPoint& global_pos)
{
    // exec() blocks until the menu closes, and the chosen action has run by then, so the menu can
    // go. Left to its parent, one more menu would pile up in the field with each request.
    menu->exec(global_pos);
    delete menu;
}

} // namespace

QMenu* KoreanLineEdit::build_context_menu()
{
    auto* menu = new QMenu(this);
    const bool selected = hasSelectedText();
    menu->addAction(QStringLiteral("실행 취소"), this, &QLineEdit::undo)->setEnabled(isUndoAvailable());
    menu->addSeparator();
    menu->addAction(QStringLiteral("잘라내기"), this, &QLineEdit::cut)->setEnabled(selected);
    menu->addAction(QStringLiteral("복사"), this, &QLineEdit::copy)->setEnabled(selected);
    menu->addAction(QStringLiteral("붙여넣기"), this, &QLineEdit::paste);
    // One backspace removes exactly the selection.
    menu->addAction(QStringLiteral("삭제"), this, &QLineEdit::backspace)->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(QStringLiteral("모두 선택"), this, &QLineEdit::selectAll);
    return menu;
}

void KoreanLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    run_menu(build_context_menu(), event->globalPos());
}

QMenu* KoreanPlainTextEdit::build_context_menu()
{
    return document_menu(this);
}

void KoreanPlainTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    run_menu(build_context_menu(), event->globalPos());
}

QMenu* KoreanTextEdit::build_context_menu()
{
    return document_menu(this);
}

void KoreanTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    run_menu(build_context_menu(), event->globalPos());
}
