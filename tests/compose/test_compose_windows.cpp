/*
 * Tests two small windows used while composing a message: the calendar popup and the special
 * character picker. The calendar tests drive its year and month lists, arrows and day grid, and
 * check that these stay in step and that only a picked day emits date_selected. Further tests
 * press inside and outside the popup, since a press elsewhere has to hide it and still reach its
 * target. The picker tests tie the order of the buttons to the character list and then check what
 * a click does to the editor's selection. Each test builds its own widgets, so none depends on
 * another having run.
 */
#include "config/kor.h"
#include "lib/calendar.h"
#include "lib/dialog/char_picker_dialog.h"
#include "lib/euckr.h"
#include "test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace {

// The calendar's lists at year and month.
void show_month(CustomCalendarWidget& popup, int year, int month)
{
    // The year must be one of the list's entries, 2000 to 2030: findData() gives -1 for others,
    // which would clear the choice. Months are found by position, so July is index 6.
    popup.year_combo->setCurrentIndex(popup.year_combo->findData(year));
    popup.month_combo->setCurrentIndex(month - 1);
}

QList<QPushButton*> char_buttons(SpecialCharDialog& dialog)
{
    // Callers use a position in this list as a position in special_chars. special_chars_grid
    // checks that the two orders agree and that the dialog has no other push button.
    return dialog.findChildren<QPushButton*>();
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data: the data slot runs first,
// and the test then runs once for each row it added. Renaming one of a pair means renaming both.
class TestComposeWindows : public QObject {
    Q_OBJECT
private slots:
    void calendar_opening_state();
    void calendar_lists_move_the_month();
    void change_month_data();
    void change_month();
    void picking_a_day();
    void press_outside_hides_and_still_acts();
    void press_inside_keeps_open();
    void filter_goes_with_the_popup();
    void calendar_and_standard_buttons_speak_korean();

    void special_chars_grid();
    void special_chars_outside_euckr();
    void insert_char_data();
    void insert_char();
};

void TestComposeWindows::calendar_opening_state()
{
    CustomCalendarWidget popup;
    const QDate today = QDate::currentDate();
    QCOMPARE(popup.windowTitle(), QStringLiteral("Tevano"));
    QVERIFY(popup.isWindow());
    QVERIFY(popup.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(popup.windowFlags() & Qt::WindowMinimizeButtonHint));
    // Row i of the year list stands for 2000 + i, so 31 rows end at 2030. press_inside_keeps_open
    // counts on the same rule.
    QCOMPARE(popup.year_combo->count(), 31);
    QCOMPARE(popup.year_combo->itemText(0), QStringLiteral("2000"));
    QCOMPARE(popup.year_combo->itemData(30).toInt(), 2030);
    QCOMPARE(popup.month_combo->count(), 12);
    QCOMPARE(popup.month_combo->itemText(0), QStringLiteral("01"));
    QCOMPARE(popup.month_combo->itemData(11).toInt(), 12);
    QCOMPARE(popup.year_combo->currentData().toInt(), today.year());
    QCOMPARE(popup.month_combo->currentData().toInt(), today.month());
    QCOMPARE(popup.calendar->selectedDate(), today);
    QVERIFY(!popup.calendar->isNavigationBarVisible());
    QCOMPARE(popup.calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    QCOMPARE(popup.calendar->width(), 230);
    QCOMPARE(popup.year_combo->size(), QSize(70, 30));
    QCOMPARE(popup.month_combo->size(), QSize(50, 30));
    QCOMPARE(popup.btn_before_month->size(), QSize(18, 18));
    QCOMPARE(popup.btn_next_month->cursor().shape(), Qt::PointingHandCursor);
}

void TestComposeWindows::calendar_lists_move_the_month()
{
    CustomCalendarWidget popup;
    show_month(popup, 2011, 7);
    // Choosing in the lists selects the first day of the month and does not keep the day selected
    // before, so no date such as February 31 can come up.
    QCOMPARE(popup.calendar->selectedDate(), QDate(2011, 7, 1));
    QCOMPARE(popup.calendar->yearShown(), 2011);
    QCOMPARE(popup.calendar->monthShown(), 7);
    popup.month_combo->setCurrentIndex(1);
    QCOMPARE(popup.calendar->selectedDate(), QDate(2011, 2, 1));
}

void TestComposeWindows::change_month_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QDate>("shown");
    // Stepping over the end of a year has to move both lists: December 2026 and one month more is
    // January 2027.
    QTest::addRow("next from December") << 2026 << 12 << 1 << QDate(2027, 1, 1);
    QTest::addRow("previous from January") << 2026 << 1 << -1 << QDate(2025, 12, 1);
    QTest::addRow("next within a year") << 2026 << 4 << 1 << QDate(2026, 5, 1);
    // At both ends of the year list the arrow changes nothing: January 2000 and December 2030
    // stay. The rows for November 2030 and February 2000 make sure that the step onto the last or
    // first month still works.
    QTest::addRow("previous from January 2000") << 2000 << 1 << -1 << QDate(2000, 1, 1);
    QTest::addRow("next from December 2030") << 2030 << 12 << 1 << QDate(2030, 12, 1);
    QTest::addRow("next from November 2030") << 2030 << 11 << 1 << QDate(2030, 12, 1);
    QTest::addRow("previous from February 2000") << 2000 << 2 << -1 << QDate(2000, 1, 1);
}

void TestComposeWindows::change_month()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, delta);
    QFETCH(QDate, shown);
    CustomCalendarWidget popup;
    show_month(popup, year, month);
    // Only the sign of delta counts, as it picks the arrow; each row is a single click.
    QTest::mouseClick(delta > 0 ? popup.btn_next_month : popup.btn_before_month, Qt::LeftButton);
    QCOMPARE(popup.year_combo->currentText(), QString::number(shown.year()));
    // The month is padded to two digits, as the list writes it: May is "05".
    QCOMPARE(popup.month_combo->currentText(), QStringLiteral("%1").arg(shown.month(), 2, 10, QLatin1Char('0')));
    QCOMPARE(popup.calendar->selectedDate(), shown);
    QCOMPARE(popup.calendar->monthShown(), shown.month());
}

void TestComposeWindows::picking_a_day()
{
    CustomCalendarWidget popup;
    popup.show();
    // The spy is in place before the lists are moved, so a signal sent by show_month() would make
    // the count below 2 instead of 1.
    QSignalSpy picked(&popup, &CustomCalendarWidget::date_selected);
    show_month(popup, 2020, 2);
    // A day in the past can be picked too.
    QVERIFY(click_calendar_day(popup.calendar, QDate(2020, 2, 29)));
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.first().first().toDate(), QDate(2020, 2, 29));
    // The popup closes itself after a pick, which is why it is shown again for the next step.
    QVERIFY(!popup.isVisible());
    // Choosing from the lists picks nothing.
    popup.show();
    show_month(popup, 2021, 3);
    // The lists move the selected date too, yet the count stays at 1: date_selected follows a
    // click on a day, not a change of the selection.
    QCOMPARE(picked.count(), 1);
    QVERIFY(popup.isVisible());
}

void TestComposeWindows::press_outside_hides_and_still_acts()
{
    QWidget other;
    // The two windows are placed apart, the popup at x 100 and this one at x 600, so that the
    // press on the button falls outside the popup's area.
    other.setGeometry(600, 100, 200, 100);
    auto* button = new QPushButton(QStringLiteral("다른 단추"), &other);
    button->setGeometry(10, 10, 120, 40);
    other.show();
    QSignalSpy clicked(button, &QPushButton::clicked);

    CustomCalendarWidget popup;
    popup.move(100, 100);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!popup.isVisible());
    // The press that hides the popup is not swallowed: the button gets its click at the first try.
    QCOMPARE(clicked.count(), 1);

    // Hidden, it lets presses be.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
}

void TestComposeWindows::press_inside_keeps_open()
{
    CustomCalendarWidget popup;
    popup.move(100, 100);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // The arrow is a child of the popup and the next press lands on the popup near its corner, so
    // both kinds of inside press are covered.
    QTest::mouseClick(popup.btn_next_month, Qt::LeftButton);
    QVERIFY(popup.isVisible());
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(popup.isVisible());

    // The year list opens in a window of its own, which may reach past the popup; choosing there is inside.
    popup.year_combo->setMaxVisibleItems(31);
    popup.year_combo->showPopup();
    QAbstractItemView* list = popup.year_combo->view();
    QTRY_VERIFY(list->isVisible());
    // Finds the first row that is visible in the list while its point on the screen lies outside
    // the popup. Judged by position alone a press there would count as outside, so this is the
    // case that could wrongly close the popup.
    int outside = -1;
    for (int row = 0; row < list->model()->rowCount() && outside < 0; ++row) {
        const QPoint at(5, list->visualRect(list->model()->index(row, 0)).center().y());
        if (list->viewport()->rect().contains(at) && !popup.geometry().contains(list->viewport()->mapToGlobal(at)))
            outside = row;
    }
    // Without such a row the press below would prove nothing, so the test fails here and says why.
    QVERIFY2(outside >= 0, "the list does not reach past the popup");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(5, list->visualRect(list->model()->index(outside, 0)).center().y()));
    QVERIFY(popup.isVisible());
    // The choice may take effect only after further events, so it is waited for. Row 20, for
    // example, would have to show the year 2020.
    QTRY_COMPARE(popup.year_combo->currentIndex(), outside);
    QCOMPARE(popup.calendar->yearShown(), 2000 + outside);
}

void TestComposeWindows::filter_goes_with_the_popup()
{
    QPushButton button(QStringLiteral("단추"));
    button.show();
    QSignalSpy clicked(&button, &QPushButton::clicked);
    {
        // The inner block destroys the popup before the click at the end. Showing it twice also
        // covers a filter that has been through a hide and a second show.
        CustomCalendarWidget popup;
        popup.show();
        popup.hide();
        popup.show();
        QPointer<ClickOutsideFilter> filter = popup.click_filter;
        QCOMPARE(filter->calendar_widget, &popup);
    }
    // A filter left behind would now handle this press while referring to a destroyed popup. The
    // single click shows that the press arrives undisturbed.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void TestComposeWindows::calendar_and_standard_buttons_speak_korean()
{
    // Its test entry runs this program under an English system.
    QCOMPARE(QLocale::system().language(), QLocale::English);
    CustomCalendarWidget popup;
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // This is the name Qt gives the table inside QCalendarWidget. Its lookup depends on Qt's
    // internals, hence the check on the next line.
    auto* grid = popup.calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(grid);
    QStringList days;
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        // Row 0 of the calendar's model holds the names of the days, as the header is part of the
        // grid.
        const QModelIndex head = grid->model()->index(0, column);
        const QString day = head.data().toString();
        days << day;
        // The model may give the header a font of its own; if not, the view's font applies.
        // Measuring with the wrong one could miss a name that is too wide for its column.
        const QFont font = head.data(Qt::FontRole).isValid() ? head.data(Qt::FontRole).value<QFont>() : grid->font();
        QVERIFY2(QFontMetrics(font).horizontalAdvance(day) < grid->columnWidth(column), qPrintable(day));
    }
    // The week starts on Sunday, so the order of the columns is checked along with the language.
    QCOMPARE(days, (QStringList{QStringLiteral("일"), QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"),
                                QStringLiteral("목"), QStringLiteral("금"), QStringLiteral("토")}));

    // The caption of a standard button comes from Qt's translation and not from this program's
    // code, so it shows that the Korean translation is loaded.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("취소"));
}

void TestComposeWindows::special_chars_grid()
{
    KoreanPlainTextEdit edit;
    SpecialCharDialog dialog(&edit);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tevano 특수문자 입력"));
    QCOMPARE(dialog.size(), QSize(400, 400));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.editor, &edit);
    QCOMPARE(dialog.special_chars.size(), 100);
    // 100 entries but 96 different ones, as some characters are offered twice. A button therefore
    // has to be found by its position and not by its text.
    QCOMPARE(QSet<QString>(dialog.special_chars.begin(), dialog.special_chars.end()).size(), 96);
    QCOMPARE(dialog.special_chars.first(), QStringLiteral("★"));
    // Written as a code point because U+212B, the angstrom sign, looks the same as the letter
    // U+00C5, and normalizing the source text would turn one into the other.
    QCOMPARE(dialog.special_chars.at(40), QString(QChar(0x212B)));
    QCOMPARE(dialog.special_chars.last(), QString(QChar(0x221F)));
    QCOMPARE(dialog.special_chars.at(39), dialog.special_chars.at(90));

    const auto buttons = char_buttons(dialog);
    QCOMPARE(buttons.size(), 100);
    dialog.show();
    // The positions compared below exist only after the layout has run.
    QApplication::processEvents();
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* b = buttons.at(i);
        QCOMPARE(b->text(), dialog.special_chars.at(i));
        QCOMPARE(b->size(), QSize(30, 30));
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        // Ten to a row, row by row.
        if (i % 10)
            QVERIFY(b->x() > buttons.at(i - 1)->x());
        if (i >= 10)
            QVERIFY(b->y() > buttons.at(i - 10)->y());
    }
}

void TestComposeWindows::special_chars_outside_euckr()
{
    KoreanPlainTextEdit edit;
    SpecialCharDialog dialog(&edit);
    QStringList outside;
    for (const QString& ch : dialog.special_chars) {
        // A character without an EUC-KR form gives a false result here. Twelve entries of the
        // picker are like that, and they are expected in the order of the grid, so moving or
        // adding one changes the text below.
        if (!euckr_byte_count(ch))
            outside << ch;
    }
    QCOMPARE(outside.join(QLatin1Char(' ')), QStringLiteral("♦ 〒 ☛ ☚ ☀ ☁ © ≈ ∅ ¬ ⊿ ∟"));
}

void TestComposeWindows::insert_char_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    // The index counts from 0 with ten buttons to a row: 39 is the last one in row 4, and 90 the
    // first in row 10. Both copies of a repeated character must insert the same text.
    QTest::addRow("⇔ in row 4") << 39 << QStringLiteral("A⇔D");
    QTest::addRow("⇔ in row 10") << 90 << QStringLiteral("A⇔D");
    QTest::addRow("∇ in row 7") << 66 << QStringLiteral("A∇D");
    QTest::addRow("∇ in row 10") << 92 << QStringLiteral("A∇D");
    QTest::addRow("last") << 99 << QStringLiteral("A∟D");
}

// A click replaces the selection at the cursor and closes the picker.
void TestComposeWindows::insert_char()
{
    QFETCH(int, index);
    QFETCH(QString, expected);
    KoreanPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("ABCD"));
    QTextCursor cursor = edit.textCursor();
    // The anchor at 1 and the position at 3 select "BC", so the inserted character stands between
    // A and D.
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    SpecialCharDialog dialog(&edit);
    dialog.show();
    QTest::mouseClick(char_buttons(dialog).at(index), Qt::LeftButton);
    QCOMPARE(edit.toPlainText(), expected);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The cursor ends up just behind the new character, at 1 + 1 = 2, so typing goes on from
    // there.
    QCOMPARE(edit.textCursor().position(), 2);
}

TEVANO_TEST_MAIN(TestComposeWindows)
#include "test_compose_windows.moc"
