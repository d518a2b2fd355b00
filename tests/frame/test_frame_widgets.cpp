/*
 * Exercises the shared widget helpers against a running QApplication: the warning box, the style
 * sheet, the edit fields' context menus, font fallback, the loading overlay, recursive event
 * filters and the file dialog. Modal code runs under a ModalRecorder, whose answer callback plays
 * the user while a dialog is up. Tests copy what they need inside that callback and compare after
 * the call returns. Slots ending in _data fill the rows that Qt Test feeds to the slot of the same
 * name. The menu cases are flattened into one string, so a whole menu is compared at once.
 */
#include "config/kor.h"
#include "lib/font_manager.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/loading_widget.h"
#include "lib/modal.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Copy of one menu action, held by value so that it outlives the menu it came from.
struct MenuItem {
    QString text;
    bool enabled;
};

// Takes ownership of the menu: the entries are copied out first, then the menu is deleted, so a
// caller must not use the pointer afterwards. In menu_for this runs while the edit field is still
// alive, because the return value is computed before the local field is destroyed.
QVector<MenuItem> items_of(QMenu* menu)
{
    QVector<MenuItem> items;
    for (QAction* a : menu->actions())
        items.push_back({a->isSeparator() ? QStringLiteral("-") : a->text(), a->isEnabled()});
    // Has to come after the loop, since actions owned by the menu die with it.
    delete menu;
    return items;
}

// Puts a menu on one line: "+" follows an enabled entry, "0" a disabled one, and a separator stays
// a bare "-". A disabled undo, a separator and an enabled paste give "실행 취소0 - 붙여넣기+".
QString describe(const QVector<MenuItem>& items)
{
    QStringList parts;
    for (const MenuItem& i : items)
        parts << (i.text == QLatin1String("-") ? i.text
                                               : i.text + (i.enabled ? QStringLiteral("+") : QStringLiteral("0")));
    return parts.join(QLatin1Char(' '));
}

// Builds a field of the given kind, brings it into the wanted state and returns its menu. A kind
// other than "line" or "plain" falls through to the rich text field, which is how the "rich" rows
// get there.
QVector<MenuItem> menu_for(const QString& kind, const QString& text, bool select, bool after_undo)
{
    if (kind == QLatin1String("line")) {
        KoreanLineEdit edit;
        edit.setText(text);
        // setText clears the undo history, so one edit is made and taken back. The text is the
        // original again and nothing is left to undo, hence the disabled undo in the "line
        // selected after edit" row.
        if (after_undo) {
            edit.insert(QStringLiteral("!"));
            edit.undo();
        }
        if (select)
            edit.selectAll();
        return items_of(edit.build_context_menu());
    }
    // Generic, so the plain and the rich field share one preparation although their classes
    // differ.
    auto prepare = [&](auto& edit) {
        edit.setPlainText(text);
        // setPlainText resets the history, so the extra "!" supplies the one step that can be
        // undone. "문자" becomes "문자!" with undo enabled; after_undo turns it back into "문자" with
        // only redo enabled. Empty text gets no edit, so both entries stay disabled.
        if (!text.isEmpty()) {
            edit.moveCursor(QTextCursor::End);
            edit.insertPlainText(QStringLiteral("!"));
        }
        if (after_undo)
            edit.undo();
        // Comes last because inserting text or undoing would change the selection.
        if (select)
            edit.selectAll();
    };
    if (kind == QLatin1String("plain")) {
        KoreanPlainTextEdit edit;
        prepare(edit);
        return items_of(edit.build_context_menu());
    }
    KoreanTextEdit edit;
    prepare(edit);
    return items_of(edit.build_context_menu());
}

} // namespace

class TestFrameWidgets : public QObject {
    Q_OBJECT
private slots:
    void warning_padding_data();
    void warning_padding();
    void warning_box_looks();
    void style_sheet_pictures_resolved();
    void warning_dropped_while_open();
    void warning_guard_cleared_after_close();

    void context_menu_data();
    void context_menu();
    void line_delete_removes_selection();
    void plain_delete_removes_selection();

    void font_fallback_data();
    void font_fallback();

    void loading_overlay_resolves_animation_from_resource_folder();
    void loading_overlay_cancel_stays_usable_in_a_disabled_window();
    void loading_overlay_hides_under_a_modal_box();
    void event_filters_reach_existing_descendants();

    void file_dialog_asks_what_was_asked_data();
    void file_dialog_asks_what_was_asked();

private:
    // Lives as long as the test object, so paths built in a _data slot still hold when the test
    // slot runs.
    QTemporaryDir dir_;
};

// The expected padding is 20 minus the message length, and never below 0: 5 characters give 15, 19
// give 1, 20 or more give 0.
void TestFrameWidgets::warning_padding_data()
{
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("padding");
    QTest::addRow("5 chars") << QStringLiteral("12345") << 15;
    QTest::addRow("empty") << QString() << 20;
    QTest::addRow("19 chars") << QString(19, QLatin1Char('a')) << 1;
    QTest::addRow("20 chars") << QString(20, QLatin1Char('a')) << 0;
    // Eight syllables and two spaces make 10 characters, which leaves 10.
    QTest::addRow("korean 8") << QStringLiteral("테바노가 이미 실행") << 10;
    // The tag's own characters count as well: 1 + 6 + 1 = 8, which leaves 12.
    QTest::addRow("markup counted") << QStringLiteral("a<br />b") << 12;
    QTest::addRow("long") << QStringLiteral("아이디와 비밀번호를 모두 입력해주세요.") << 0;
}

// Rebuilds the whole markup and compares it exactly, so a change to the wrapper, the height or the
// order of message and padding fails here. The last check holds the recorder to returning the bare
// message, with markup inside the message kept.
void TestFrameWidgets::warning_padding()
{
    QFETCH(QString, msg);
    QFETCH(int, padding);
    ModalRecorder rec;
    show_custom_warning(msg);
    QCOMPARE(rec.shown.size(), 1);
    QString expected = QStringLiteral("<div height=\"64\"><br />") + msg;
    for (int i = 0; i < padding; ++i)
        expected += QStringLiteral("&nbsp;");
    expected += QStringLiteral("</div>");
    QCOMPARE(rec.shown[0].text, expected);
    QCOMPARE(rec.last_plain_text(), msg);
}

void TestFrameWidgets::style_sheet_pictures_resolved()
{
    const QString sheet = qApp->styleSheet();
    QVERIFY(sheet.contains(QStringLiteral("#login_window")));
    // A "res:" address still in the sheet would mean that a picture path was not replaced by a
    // real one.
    QVERIFY(!sheet.contains(QStringLiteral("url(\"res:")));
    // Captures what stands between the quotes, so a picture address written without quotes is not
    // counted below.
    static const QRegularExpression url(QStringLiteral("url\\(\"([^\"]*)\"\\)"));
    // Every picture named in the folder resource_path finds, with forward slashes.
    const QString folder = resource_style_path(QStringLiteral("img")).chopped(3);
    int pictures = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext(); ++pictures) {
        const QString path = it.next().captured(1);
        QVERIFY2(path.startsWith(folder) && QFileInfo(path).isFile(), qPrintable(path));
    }
    // Without a lower bound, a sheet in which the pattern matched nothing would pass the loop
    // unchecked.
    QVERIFY(pictures >= 10);
}

// Reads the look of the box from inside the answer callback, where the dialog is certain to exist,
// and compares the copies once the call has returned.
void TestFrameWidgets::warning_box_looks()
{
    ModalRecorder rec;
    QMessageBox* seen = nullptr;
    QPixmap icon;
    QColor button_line;
    QColor button_face;
    int text_pixels = 0;
    Qt::TextFormat format = Qt::PlainText;
    QMessageBox::ButtonRole role = QMessageBox::InvalidRole;
    rec.answer = [&](QDialog& d) {
        seen = qobject_cast<QMessageBox*>(&d);
        icon = seen->iconPixmap();
        // Shown before measuring, so that layout and style sheet have been applied when the
        // colours and the font are read.
        seen->show();
        QAbstractButton* ok = seen->buttons().first();
        // The leftmost pixel at half height lies on the border line, away from the corners; the
        // point (3, 3) below lies inside the border, on the button's face.
        button_line = shown_color(ok, QPoint(0, ok->height() / 2));
        button_face = shown_color(ok, QPoint(3, 3));
        // This is the object name Qt itself gives the text label of a message box, so the lookup
        // depends on Qt keeping it.
        text_pixels = seen->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().pixelSize();
        format = seen->textFormat();
        role = seen->buttonRole(seen->buttons().first());
        seen->buttons().first()->click();
        return 0;
    };
    show_custom_warning(QStringLiteral("테바노가 이미 실행 중입니다!"));
    // Proves that the callback ran and got a QMessageBox; the pointer is not followed any more
    // after the call.
    QVERIFY(seen);
    QCOMPARE(format, Qt::RichText);
    QCOMPARE(role, QMessageBox::AcceptRole);
    QCOMPARE(rec.shown[0].title, QStringLiteral("Tevano"));
    QCOMPARE(rec.shown[0].buttons, QStringList{QStringLiteral("확인")});
    QCOMPARE(icon.size(), QSize(64, 64));
    QCOMPARE(button_line, QColor(0xcc, 0xcc, 0xcc));
    QCOMPARE(button_face, QColor(Qt::white));
    QCOMPARE(text_pixels, 13);
}

// A warning raised while another is open must be dropped, neither shown nor queued: one box is
// recorded, with the first text.
void TestFrameWidgets::warning_dropped_while_open()
{
    ModalRecorder rec;
    int nested_calls = 0;
    rec.answer = [&](QDialog& d) {
        // The counter limits the nesting. If the second warning did open, this callback would run
        // again, find the count at 1 and simply accept, so the test would fail on the count
        // instead of recursing without end.
        if (nested_calls++ == 0)
            show_custom_warning(QStringLiteral("second message"));
        d.accept();
        return 0;
    };
    show_custom_warning(QStringLiteral("first message"));
    QCOMPARE(rec.shown.size(), 1);
    QCOMPARE(rec.last_plain_text(), QStringLiteral("first message"));
}

// Counterpart of the test above: closing a box must lift the block, or one warning would silence
// those that follow.
void TestFrameWidgets::warning_guard_cleared_after_close()
{
    ModalRecorder rec;
    show_custom_warning(QStringLiteral("one"));
    show_custom_warning(QStringLiteral("two"));
    QCOMPARE(rec.shown.size(), 2);
}

// Expected strings are in describe's notation. Cut, copy and delete follow the selection, while
// paste is expected enabled in each row, even for an empty field.
void TestFrameWidgets::context_menu_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("after_undo");
    QTest::addColumn<QString>("expected");
    // Select-all closes each menu and is expected enabled even when there is no text.
    const QString tail = QStringLiteral(" - 모두 선택+");
    // The line field's menu has no redo entry, unlike those of the two multi-line fields.
    QTest::addRow("line empty") << "line"
                                << "" << false << false
                                << QStringLiteral("실행 취소0 - 잘라내기0 복사0 붙여넣기+ 삭제0") + tail;
    QTest::addRow("line selected after edit")
        << "line"
        << "한글" << true << true << QStringLiteral("실행 취소0 - 잘라내기+ 복사+ 붙여넣기+ 삭제+") + tail;
    QTest::addRow("plain nothing to redo")
        << "plain"
        << "문자" << false << false << QStringLiteral("실행 취소+ 다시 실행0 - 잘라내기0 복사0 붙여넣기+ 삭제0") + tail;
    QTest::addRow("plain after undo, selected")
        << "plain"
        << "문자" << true << true << QStringLiteral("실행 취소0 다시 실행+ - 잘라내기+ 복사+ 붙여넣기+ 삭제+") + tail;
    QTest::addRow("rich empty") << "rich"
                                << "" << false << false
                                << QStringLiteral("실행 취소0 다시 실행0 - 잘라내기0 복사0 붙여넣기+ 삭제0") + tail;
    QTest::addRow("rich selected") << "rich"
                                   << "abc" << true << false
                                   << QStringLiteral("실행 취소+ 다시 실행0 - 잘라내기+ 복사+ 붙여넣기+ 삭제+") + tail;
}

void TestFrameWidgets::context_menu()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, select);
    QFETCH(bool, after_undo);
    QFETCH(QString, expected);
    QCOMPARE(describe(menu_for(kind, text, select, after_undo)), expected);
}

// Triggers the menu's delete entry as a user would, to show that it is wired to the field and
// removes just the selection.
void TestFrameWidgets::line_delete_removes_selection()
{
    KoreanLineEdit edit;
    edit.setText(QStringLiteral("010-1234-5678"));
    // Five characters from index 3 are "-1234", so "010" and "-5678" remain.
    edit.setSelection(3, 5);
    QMenu* menu = edit.build_context_menu();
    // The entry is found by its visible label. If no label matched, nothing would be triggered and
    // the comparison below would fail.
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("삭제"))
            a->trigger();
    // Deleted before the comparison, because a failing QCOMPARE returns from the function at once
    // and would leak the menu.
    delete menu;
    QCOMPARE(edit.text(), QStringLiteral("010-5678"));
}

void TestFrameWidgets::plain_delete_removes_selection()
{
    KoreanPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("안녕하세요 고객님"));
    // textCursor returns a copy, so the selection made on it takes effect only through
    // setTextCursor.
    QTextCursor c = edit.textCursor();
    c.setPosition(0);
    // Positions 0 to 6 cover five syllables and the space, which leaves "고객님".
    c.setPosition(6, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    QMenu* menu = edit.build_context_menu();
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("삭제"))
            a->trigger();
    delete menu;
    QCOMPARE(edit.toPlainText(), QStringLiteral("고객님"));
}

// "present" lists the weights whose real files are supplied, "weight" is the one asked for and
// "family" the result. A missing bold falls back to regular, but light does not stand in for
// regular: that row ends at the system font.
void TestFrameWidgets::font_fallback_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("family");
    QTest::addRow("bold missing, regular there") << QStringList{"REGULAR"} << "BOLD"
                                                 << "NanumGothic";
    QTest::addRow("nothing registers") << QStringList{} << "REGULAR"
                                       << "맑은 고딕";
    QTest::addRow("nothing registers, bold") << QStringList{} << "BOLD"
                                             << "맑은 고딕";
    QTest::addRow("only light") << QStringList{"LIGHT"} << "REGULAR"
                                << "맑은 고딕";
    QTest::addRow("only light, light") << QStringList{"LIGHT"} << "LIGHT"
                                       << "NanumGothic";
}

// Gives the font manager a folder of its own, holding just the wanted files, through the path
// function it takes. This way missing and broken fonts can be tried without touching the real
// resources.
void TestFrameWidgets::font_fallback()
{
    QFETCH(QStringList, present);
    QFETCH(QString, weight);
    QFETCH(QString, family);
    QTemporaryDir dir;
    // The part after the slash is used as the file name in the flat temporary folder:
    // "font/notokr-light.ttf" becomes "notokr-light.ttf". The path function below cuts its paths
    // the same way, so both sides must agree.
    const QMap<QString, QString> files{{"LIGHT", "font/notokr-light.ttf"}, {"REGULAR", "font/notokr-regular.ttf"}};
    for (const QString& w : present)
        QVERIFY(QFile::copy(resource_path(files[w]), dir.filePath(files[w].section(QLatin1Char('/'), 1))));
    // A broken file must not register either.
    write_test_file(dir.filePath(QStringLiteral("notokr-bold.ttf")), "not a font");

    FontManager fm([&](const QString& rel) { return dir.filePath(rel.section(QLatin1Char('/'), 1)); });
    const QFont f = fm.font(10, weight);
    QCOMPARE(f.family(), family);
    QCOMPARE(f.pointSize(), 10);
    // With the regular file there, the default family is the bundled one. Otherwise the default
    // name must have Malgun Gothic among its Qt substitutes.
    if (present.contains(QStringLiteral("REGULAR")))
        QCOMPARE(fm.default_family(), QStringLiteral("NanumGothic"));
    else
        QVERIFY(QFont::substitutes(fm.default_family()).contains(QStringLiteral("Malgun Gothic"), Qt::CaseInsensitive));
}

// Builds the overlay while the current folder is an empty temporary one, so an animation looked up
// relative to the current folder would not be found.
void TestFrameWidgets::loading_overlay_resolves_animation_from_resource_folder()
{
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    QWidget parent;
    parent.resize(800, 600);
    LoadingOverlay overlay(&parent);
    // Restored before the first check, since a failing check returns early and would leave later
    // tests in a folder that is about to be deleted.
    QDir::setCurrent(before);
    QVERIFY(overlay.movie_object()->isValid());
    // Not the exact centre: for a 180 pixel square in 800 by 600 that would be (310, 210), and the
    // expected place is 60 pixels left and up from it.
    QCOMPARE(overlay.pos(), QPoint(250, 150));
    QCOMPARE(overlay.size(), QSize(180, 180));
    // isHidden is used because the parent is never shown: isVisible would stay false even after
    // showLoading.
    QVERIFY(overlay.isHidden());
    overlay.showLoading();
    QCOMPARE(overlay.movie_object()->state(), QMovie::Running);
    QVERIFY(!overlay.isHidden());
    overlay.hideLoading();
    QCOMPARE(overlay.movie_object()->state(), QMovie::NotRunning);
    QVERIFY(overlay.isHidden());
}

// Walks one overlay through a cancellable run and then a run with a note, counting signals over
// both, so the order of the steps matters to the expected counts.
void TestFrameWidgets::loading_overlay_cancel_stays_usable_in_a_disabled_window()
{
    QWidget window;
    window.resize(800, 600);
    window.move(40, 30);
    LoadingOverlay overlay(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* cancel = overlay.findChild<QPushButton*>(QStringLiteral("loading_cancel"));
    auto* note = overlay.findChild<QLabel*>(QStringLiteral("loading_note"));
    QVERIFY(cancel && note);
    QSignalSpy asked(&overlay, &LoadingOverlay::cancel_requested);
    QSignalSpy ended(&overlay, &LoadingOverlay::work_ended);

    // The work disables the window around it, as the tabs do.
    overlay.show_cancellable();
    window.setEnabled(false);
    QVERIFY(overlay.cancellable());
    QVERIFY(cancel->isVisible() && cancel->isEnabled() && !note->isVisible());
    // The button's window must begin where the overlay ends. With the overlay 150 down and 180
    // high, that is 330 pixels below the top of the window's contents.
    QCOMPARE(cancel->window()->geometry().top(), overlay.mapToGlobal(QPoint(0, overlay.height())).y());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The first click disables the button, so the second must not ask again.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QVERIFY(!cancel->isEnabled());
    // The line follows its window.
    window.move(140, 80);
    QCOMPARE(cancel->window()->geometry().top(), overlay.mapToGlobal(QPoint(0, overlay.height())).y());
    overlay.hideLoading();
    window.setEnabled(true);
    // hideLoading reports the end of the work even though a cancel was asked for before it.
    QCOMPARE(ended.size(), 1);
    QVERIFY(!cancel->isVisible());

    overlay.show_note(QStringLiteral("발송 중에는 취소할 수 없습니다."));
    QVERIFY(note->isVisible() && !cancel->isVisible());
    QVERIFY(!overlay.cancellable() && overlay.note_shown());
    // With a note up the work cannot be cancelled, so a direct call must leave the request count
    // at 1.
    overlay.cancel();
    QCOMPARE(asked.size(), 1);
    overlay.hideLoading();
    QVERIFY(!note->isVisible());
    QCOMPARE(ended.size(), 2);
}

// An overlay must give way to a modal box over its window and come back only if its work is still
// running. The callbacks record the state while the box is up, the checks after each call the
// state once it is gone.
void TestFrameWidgets::loading_overlay_hides_under_a_modal_box()
{
    QWidget window;
    window.resize(800, 600);
    LoadingOverlay overlay(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* cancel = overlay.findChild<QPushButton*>(QStringLiteral("loading_cancel"));
    QVERIFY(cancel);
    overlay.show_cancellable();
    QVERIFY(overlay.isVisible() && cancel->isVisible());

    ModalRecorder modals;
    QVector<bool> under_box;
    modals.answer = [&](QDialog&) -> int {
        under_box << overlay.isVisible() << cancel->isVisible();
        return QDialog::Accepted;
    };
    show_custom_warning(QStringLiteral("잔액 받아오기 실패"));
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(under_box, (QVector<bool>{false, false}));
    // Still busy, so back when the box is gone.
    QVERIFY(overlay.isVisible() && cancel->isVisible());

    // A dialog's own overlay stays above the window the dialog opened over.
    QDialog dialog;
    // Started before the dialog runs, yet it must not count as covered: the dialog covers the
    // window it opened over, not an overlay of its own.
    LoadingOverlay own(&dialog);
    own.showLoading();
    modals.answer = [&](QDialog&) -> int {
        under_box << overlay.covered() << own.covered();
        return QDialog::Accepted;
    };
    run_modal(dialog);
    // The list still holds the two values from the first box; the new pair says that the window's
    // overlay is covered and the dialog's is not.
    QCOMPARE(under_box, (QVector<bool>{false, false, true, false}));
    under_box.clear();

    // Work that ends while a box is open does not come back; work that starts then shows after it.
    modals.answer = [&](QDialog&) -> int {
        overlay.hideLoading();
        return QDialog::Accepted;
    };
    show_custom_warning(QStringLiteral("잔액 받아오기 실패"));
    QVERIFY(!overlay.isVisible() && !cancel->isVisible());
    modals.answer = [&](QDialog&) -> int {
        overlay.show_note(QStringLiteral("발송 중에는 취소할 수 없습니다."));
        under_box << overlay.isVisible() << overlay.note_label()->isVisible();
        return QDialog::Accepted;
    };
    show_custom_warning(QStringLiteral("잔액 받아오기 실패"));
    QCOMPARE(under_box, (QVector<bool>{false, false}));
    QVERIFY(overlay.isVisible() && overlay.note_label()->isVisible());
    overlay.hideLoading();
}

// Counts mouse presses that reach it as an event filter. Returning false lets each event go on to
// its widget, so the count does not change behaviour.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

void TestFrameWidgets::event_filters_reach_existing_descendants()
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* inner = new QWidget;
    layout->addWidget(inner);
    // Two levels below the root, so a filter installed on direct children alone would miss it.
    auto* deep = new QPushButton(QStringLiteral("x"), inner);
    PressCounter counter;
    install_event_filters_recursively(&counter, &root);
    // Added after the filters were installed, so its click must not count: one press from deep and
    // one from inner make 2.
    auto* later = new QPushButton(QStringLiteral("later"), &root);
    QTest::mouseClick(deep, Qt::LeftButton);
    QTest::mouseClick(inner, Qt::LeftButton);
    QTest::mouseClick(later, Qt::LeftButton);
    QCOMPARE(counter.presses, 2);
}

void TestFrameWidgets::file_dialog_asks_what_was_asked_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("offered"); // what the dialog holds before the user acts; empty: not checked
    QTest::addColumn<bool>("accept");
    // The folder in this path is never created; the dialog must still offer the full path instead
    // of dropping the folder.
    const QString missing = dir_.filePath(QStringLiteral("없는 폴더/주소록.xlsx"));
    QTest::addRow("open") << false << QString() << QString() << true;
    QTest::addRow("open, cancelled") << false << QString() << QString() << false;
    QTest::addRow("save in a folder") << true << dir_.filePath(QStringLiteral("목록.csv"))
                                      << dir_.filePath(QStringLiteral("목록.csv")) << true;
    QTest::addRow("save in a missing folder") << true << missing << missing << true;
    // A name without a folder is expected to be offered in the current folder.
    QTest::addRow("save a bare name") << true << QStringLiteral("orderlist_20300102.xlsx")
                                      << QDir::current().filePath(QStringLiteral("orderlist_20300102.xlsx")) << false;
}

// Without a handler the request is a file dialog, run through the modal seam like every other.
void TestFrameWidgets::file_dialog_asks_what_was_asked()
{
    QFETCH(bool, save);
    QFETCH(QString, proposed);
    QFETCH(QString, offered);
    QFETCH(bool, accept);
    const QString answer = dir_.filePath(QStringLiteral("고른 파일.xlsx"));
    QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptOpen;
    // Neither of the two expected modes, so a callback that never got as far as reading the dialog
    // shows up in the comparison.
    QFileDialog::FileMode file_mode = QFileDialog::Directory;
    QStringList filters;
    QString suffix;
    QString held;
    ModalRecorder modals;
    modals.answer = [&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        accept_mode = files->acceptMode();
        file_mode = files->fileMode();
        filters = files->nameFilters();
        suffix = files->defaultSuffix();
        // value(0) gives an empty string when nothing is selected, where indexing would need a
        // check first.
        held = files->selectedFiles().value(0);
        // Placed after the settings have been read, so the cancelled rows check them too.
        if (!accept)
            return int(QDialog::Rejected);
        files->selectFile(answer);
        return int(QDialog::Accepted);
    };
    FileDialogRequest request;
    request.title = QStringLiteral("파일 선택");
    request.proposed = proposed;
    request.filter = QStringLiteral("Excel Files (*.xlsx);;CSV (*.csv)");
    request.save = save;
    request.default_suffix = save ? QStringLiteral("xlsx") : QString();

    // Cancelling is reported as an empty string, accepting as the path picked in the callback, not
    // the one proposed.
    QCOMPARE(choose_file(request), accept ? answer : QString());
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.shown.first().class_name, QStringLiteral("QFileDialog"));
    QCOMPARE(modals.shown.first().title, QStringLiteral("파일 선택"));
    QCOMPARE(accept_mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(file_mode, save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QCOMPARE(filters, (QStringList{QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("CSV (*.csv)")}));
    QCOMPARE(suffix, request.default_suffix);
    if (!offered.isEmpty())
        QCOMPARE(held, offered);
}

TEVANO_TEST_MAIN(TestFrameWidgets)
#include "test_frame_widgets.moc"
