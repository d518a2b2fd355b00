/*
 * Checks the signed-in main window with no service behind it: the balance text, the menu, the idle
 * countdown and the swapping of message panels in the content area. Most tests build a window from
 * a made-up member record, send it events or call its methods, and read its fields back. A press
 * on a menu button goes on as a page request, which changes the content area and restarts the
 * countdown in the bottom bar. Seconds are counted by calling the countdown directly, so an hour
 * passes at once.
 */
#include "config/cfg.h"
#include "lib/btnmake.h"
#include "lib/http_session.h"
#include "test_support.h"
#include "ui/bottom_bar.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/top_main_bar.h"
#include "ui/top_menu_bar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A member record with the keys the tests need. The balance is text with decimals, so a window
// built from it also goes through the cutting that format_balance_data lists.
QVariantMap record(const QString& view_sms = QStringLiteral("Y"), const QString& view_lms = QStringLiteral("Y"),
                   const QString& view_mms = QStringLiteral("Y"), const QString& defaultmenu = QStringLiteral("sms"))
{
    return {{QStringLiteral("usercode"), QStringLiteral("U123")},
            {QStringLiteral("userid"), QStringLiteral("tester")},
            {QStringLiteral("company"), QStringLiteral("테스트상사")},
            {QStringLiteral("money"), QStringLiteral("1234567.89")},
            {QStringLiteral("dealerinfo"), QVariantMap{{QStringLiteral("view_sms"), view_sms},
                                                       {QStringLiteral("view_lms"), view_lms},
                                                       {QStringLiteral("view_mms"), view_mms}}},
            {QStringLiteral("defaultmenu"), defaultmenu}};
}

std::unique_ptr<MainWindow> make_window(const QVariantMap& data = record())
{
    auto w = std::make_unique<MainWindow>(data, std::make_shared<HttpSession>());
    w->show();
    // Positions and visibility are read right after this function, so the layout is worked out and
    // pending events are handled before the window is handed over.
    w->layout()->activate();
    QApplication::processEvents();
    return w;
}

// True when every opaque pixel of the picture at path shows, centred, in the widget.
bool shows_picture(QWidget* widget, const QString& path)
{
    // Painted at one device pixel a pixel, so the test screen's scale factor leaves the picture as drawn.
    QImage shown(widget->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; cleared first, any spot the widget leaves unpainted is
    // transparent and cannot match by chance.
    shown.fill(Qt::transparent);
    widget->render(&shown);
    const QImage picture = QImage(path).convertToFormat(QImage::Format_ARGB32);
    // A picture that failed to load has no size, so the loops below would compare nothing and
    // report a match.
    if (picture.isNull())
        return false;
    // Top left corner of the centred picture: one of 30 x 30 in a 50 x 50 button starts at (10,
    // 10).
    const QPoint at((shown.width() - picture.width()) / 2, (shown.height() - picture.height()) / 2);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Pixels that are partly transparent mix with what lies beneath them and are left out
            // of the comparison.
            if (qAlpha(picture.pixel(x, y)) == 255 && shown.pixel(at.x() + x, at.y() + y) != picture.pixel(x, y))
                return false;
        }
    }
    return true;
}

// Carries out waiting deleteLater calls, so that a QPointer to a replaced widget is null when the
// test looks at it.
void flush_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Stands in for that many seconds. The bar's own timer fires only while events are handled, so in
// a test that does not wait the count is exact: 10 ticks leave 3590.
void tick(BottomBar* bar, int times)
{
    for (int i = 0; i < times; ++i)
        bar->update_countdown();
}

void write_file(const QString& path, const QByteArray& data, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure QVERIFY marks the test as failed but returns from this helper only; the caller
    // goes on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// Makes a script the desktop's default browser; it writes the address it is given to the returned file.
QString install_recording_browser()
{
    // The script, the browser choice and the desktop entry all go into folders named by
    // environment variables, so these have to be set to folders of the test.
    const QString root = qEnvironmentVariable("LOCALAPPDATA");
    const QString out = root + QStringLiteral("/opened_url.txt");
    // Without this the second row would find the address of the first and not wait for its own.
    QFile::remove(out);
    const QString script = root + QStringLiteral("/browser.sh");
    // The address goes to a .tmp file that is then renamed, so the awaited file appears with its
    // whole content. printf adds no line end, which lets the test compare the text exactly.
    write_file(script,
               "#!/bin/sh\nprintf '%s' \"$1\" > \"" + out.toUtf8() + ".tmp\" && mv \"" + out.toUtf8() + ".tmp\" \"" +
                   out.toUtf8() + "\"\n",
               true);
    // Names the entry below as the handler for https addresses; the entry's %u hands the address
    // to the script as its first argument.
    write_file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
               "[Default Applications]\nx-scheme-handler/https=tevano-record.desktop\n");
    write_file(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/tevano-record.desktop"),
               "[Desktop Entry]\nName=Record\nExec=\"" + script.toUtf8() + "\" %u\n");
    return out;
}

QString read_when_written(const QString& path)
{
    // The macro leaves with a plain return on failure, which a function returning QString does not
    // allow, hence the lambda. After a timeout the code still goes on, and a file that cannot be
    // opened reads as an empty text.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 10000); }();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Menu items left to right; a separator is "|".
const QStringList kMenuItems{QStringLiteral("sms"),      QStringLiteral("lms"),      QStringLiteral("mms"),
                             QStringLiteral("|"),        QStringLiteral("menuBtn4"), QStringLiteral("menuBtn5"),
                             QStringLiteral("menuBtn6"), QStringLiteral("|"),        QStringLiteral("menuBtn7"),
                             QStringLiteral("menuBtn8")};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and _data, or once if there
// is none. The tests build their own window or bar, so they can run in any order.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void format_balance_data();
    void format_balance();
    void balance_text_data();
    void balance_text();
    void member_label_before_and_after_record();

    void menu_follows_view_flags_data();
    void menu_follows_view_flags();
    void default_menu_marked_without_loading_data();
    void default_menu_marked_without_loading();
    void set_active_button_unknown_name();
    void menu_button_images_data();
    void menu_button_images();
    void notice_and_charge_open_browser_data();
    void notice_and_charge_open_browser();

    void countdown_label_data();
    void countdown_label();
    void reset_shows_at_next_tick();
    void activity_restarts_countdown_data();
    void activity_restarts_countdown();
    void title_bar_drag_moves_window();

    void undefined_widget_type_label();
    void panels_detached_and_reattached();
    void unknown_page_changes_nothing();

private:
    // Nothing answers here: each window's sender-number request fails, and says so in a box.
    ModalRecorder modals_;
};

void TestMainWindow::format_balance_data()
{
    QTest::addColumn<QVariant>("money");
    QTest::addColumn<QString>("expected");
    QTest::addRow("zero number") << QVariant(0) << QStringLiteral("0");
    QTest::addRow("zero text") << QVariant(QStringLiteral("0")) << QStringLiteral("0");
    QTest::addRow("zero decimal text") << QVariant(QStringLiteral("0.00")) << QStringLiteral("0");
    // Rounding would give 1,234,568; the fraction is dropped. A number and a text with the same
    // value must come out alike.
    QTest::addRow("cut not rounded") << QVariant(1234567.89) << QStringLiteral("1,234,567");
    QTest::addRow("cut not rounded, text") << QVariant(QStringLiteral("1234567.89")) << QStringLiteral("1,234,567");
    QTest::addRow("one decimal") << QVariant(QStringLiteral("1234567.8")) << QStringLiteral("1,234,567");
    QTest::addRow("three digits") << QVariant(999) << QStringLiteral("999");
    QTest::addRow("four digits") << QVariant(1000) << QStringLiteral("1,000");
    QTest::addRow("six digits text") << QVariant(QStringLiteral("100000")) << QStringLiteral("100,000");
    QTest::addRow("blanks around") << QVariant(QStringLiteral(" 12000 ")) << QStringLiteral("12,000");
    // Dropping the fraction moves toward zero: rounding down would give -1,235.
    QTest::addRow("negative toward zero") << QVariant(QStringLiteral("-1234.9")) << QStringLiteral("-1,234");
    QTest::addRow("negative number") << QVariant(-1234.9) << QStringLiteral("-1,234");
    // What is left after the cut is zero, and it is shown without the minus sign.
    QTest::addRow("below one negative") << QVariant(QStringLiteral("-0.5")) << QStringLiteral("0");
    QTest::addRow("only fraction") << QVariant(QStringLiteral(".75")) << QStringLiteral("0");
    QTest::addRow("long long") << QVariant(qlonglong(12345678901234)) << QStringLiteral("12,345,678,901,234");
    // These 21 digits exceed a 64-bit integer and the 15 to 17 digits a double keeps, so a detour
    // through either would change the result.
    QTest::addRow("beyond double precision")
        << QVariant(QStringLiteral("123456789012345678901.99")) << QStringLiteral("123,456,789,012,345,678,901");
    // The exponent has to be worked out before the cut; cutting the text at its point would leave
    // 1.
    QTest::addRow("exponent") << QVariant(QStringLiteral("1.5e3")) << QStringLiteral("1,500");
    // A text that is no number comes back as it is, not as 0.
    QTest::addRow("not a number") << QVariant(QStringLiteral("미정")) << QStringLiteral("미정");
}

void TestMainWindow::format_balance()
{
    QFETCH(QVariant, money);
    QFETCH(QString, expected);
    QCOMPARE(TopMainBar::format_balance(money), expected);
}

void TestMainWindow::balance_text_data()
{
    QTest::addColumn<QVariantMap>("rec");
    QTest::addColumn<QString>("expected");
    QTest::addRow("name and balance") << QVariantMap{{QStringLiteral("company"), QStringLiteral("가나다")},
                                                     {QStringLiteral("money"), QStringLiteral("5000")}}
                                      << QStringLiteral("가나다님의 잔액 : 5,000 원");
    // A missing company falls back to the placeholder "회원명", and a missing balance counts as 0.
    QTest::addRow("no company") << QVariantMap{{QStringLiteral("money"), 1234567.89}}
                                << QStringLiteral("회원명님의 잔액 : 1,234,567 원");
    QTest::addRow("no money") << QVariantMap{{QStringLiteral("company"), QStringLiteral("가나다")}}
                              << QStringLiteral("가나다님의 잔액 : 0 원");
    QTest::addRow("empty record") << QVariantMap() << QStringLiteral("회원명님의 잔액 : 0 원");
    // The name comes from the record, so the label must show the tags as characters; the check for
    // PlainText in balance_text belongs to this row.
    QTest::addRow("markup in name") << QVariantMap{{QStringLiteral("company"), QStringLiteral("<b>A</b>")},
                                                   {QStringLiteral("money"), 0}}
                                    << QStringLiteral("<b>A</b>님의 잔액 : 0 원");
}

void TestMainWindow::balance_text()
{
    QFETCH(QVariantMap, rec);
    QFETCH(QString, expected);
    TopMainBar bar(nullptr);
    bar.set_user_data(rec);
    QCOMPARE(bar.member_label->text(), expected);
    QCOMPARE(bar.member_label->textFormat(), Qt::PlainText);
    // The bar keeps the record as given; the fallback texts are used for display and not written
    // into it.
    QCOMPARE(bar.user_data, rec);
}

void TestMainWindow::member_label_before_and_after_record()
{
    TopMainBar bar(nullptr);
    // Before a record arrives the label has a text of its own, which differs from what an empty
    // record gives.
    QCOMPARE(bar.member_label->text(), QStringLiteral("회원명 잔액표시"));
    QVERIFY(bar.user_data.isEmpty());

    auto w = make_window();
    QCOMPARE(w->top_bar->member_label->text(), QStringLiteral("테스트상사님의 잔액 : 1,234,567 원"));
    QCOMPARE(w->top_bar->findChild<QLabel*>(QStringLiteral("version_label"))->text(),
             QStringLiteral("v") + APP_VERSION);
    QCOMPARE(w->windowTitle(), QStringLiteral("Tevano"));
    QCOMPARE(w->size(), QSize(1024, 800));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
}

void TestMainWindow::menu_follows_view_flags_data()
{
    QTest::addColumn<QString>("view_sms");
    QTest::addColumn<QString>("view_lms");
    QTest::addColumn<QString>("view_mms");
    QTest::addColumn<QStringList>("hidden");
    QTest::addRow("all shown") << "Y"
                               << "Y"
                               << "Y" << QStringList();
    QTest::addRow("no lms") << "Y"
                            << "N"
                            << "Y" << QStringList{QStringLiteral("lms")};
    QTest::addRow("no sms") << "N"
                            << "Y"
                            << "Y" << QStringList{QStringLiteral("sms")};
    QTest::addRow("only mms") << "N"
                              << "N"
                              << "Y" << QStringList{QStringLiteral("sms"), QStringLiteral("lms")};
    // The flags govern the first three items only; the other buttons and the notice button stay
    // visible.
    QTest::addRow("none") << "N"
                          << "N"
                          << "N" << QStringList{QStringLiteral("sms"), QStringLiteral("lms"), QStringLiteral("mms")};
    // Just a capital N hides an item; "n" and an empty flag both leave it shown.
    QTest::addRow("lower-case n shows") << "n"
                                        << ""
                                        << "Y" << QStringList();
}

// Checks which buttons exist, which are visible and where they stand. A hidden button still exists
// at full size in the map but takes no room in the row.
void TestMainWindow::menu_follows_view_flags()
{
    QFETCH(QString, view_sms);
    QFETCH(QString, view_lms);
    QFETCH(QString, view_mms);
    QFETCH(QStringList, hidden);
    auto w = make_window(record(view_sms, view_lms, view_mms));
    TopMenuBar* menu = w->top_menu;

    QCOMPARE(menu->buttons.keys(),
             (QStringList{QStringLiteral("lms"), QStringLiteral("menuBtn4"), QStringLiteral("menuBtn5"),
                          QStringLiteral("menuBtn6"), QStringLiteral("menuBtn7"), QStringLiteral("mms"),
                          QStringLiteral("sms")}));
    // Walk the items left to right: each shown item starts 35 px after the previous one ends.
    int x = 40;
    // With everything shown, sms stands at 40, lms at 125 and mms at 210; the separator takes 295
    // to 354, where menuBtn4 begins. With lms hidden, mms moves up to 125.
    for (const QString& item : kMenuItems) {
        if (item == QLatin1String("|")) {
            // A separator has no button to check, so only its 24 px and the gap after it are
            // counted.
            x += 24 + 35;
            continue;
        }
        // The notice button is not in the map, so it is fetched from its own field; the cast gives
        // both branches a common type.
        QWidget* button =
            item == QLatin1String("menuBtn8") ? static_cast<QWidget*>(menu->notice_button) : menu->buttons.value(item);
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(50, 50));
        // Leaving x as it is makes the next visible item be expected in this one's place.
        if (hidden.contains(item)) {
            QVERIFY2(!button->isVisible(), qPrintable(item));
            continue;
        }
        QVERIFY2(button->isVisible(), qPrintable(item));
        QCOMPARE(button->x(), x);
        x += 50 + 35;
    }
    QCOMPARE(menu->notice_button->objectName(), QStringLiteral("menuBtn8"));
    QVERIFY(!menu->buttons.contains(QStringLiteral("menuBtn8")));
}

void TestMainWindow::default_menu_marked_without_loading_data()
{
    QTest::addColumn<QVariantMap>("rec");
    QTest::addColumn<QString>("active");
    QTest::addRow("sms") << record() << QStringLiteral("sms");
    QTest::addRow("lms") << record(QStringLiteral("N"), QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("lms"))
                         << QStringLiteral("lms");
    // The default is marked even when its own button is hidden, so marking does not depend on
    // visibility.
    QTest::addRow("all hidden, sms") << record(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"),
                                               QStringLiteral("sms"))
                                     << QStringLiteral("sms");
}

void TestMainWindow::default_menu_marked_without_loading()
{
    QFETCH(QVariantMap, rec);
    QFETCH(QString, active);
    auto w = make_window(rec);
    for (auto it = w->top_menu->buttons.cbegin(); it != w->top_menu->buttons.cend(); ++it)
        QCOMPARE(it.value()->active, it.key() == active);
    // The menu's first activation reaches no receiver: the content area shows what its own construction chose.
    QCOMPARE(w->main_content->panel_type, QStringLiteral("sms"));
    // A null current_widget means that the message panels are showing and no other widget has
    // taken their place.
    QVERIFY(!w->main_content->current_widget);
}

// A name without a button clears every mark, yet the request is still sent and the countdown, at
// 3593 after 7 ticks, starts over.
void TestMainWindow::set_active_button_unknown_name()
{
    auto w = make_window();
    // Attached after the window is built, so the request made for the default menu is not counted.
    QSignalSpy spy(w->top_menu, &TopMenuBar::page_requested);
    tick(w->bottom_bar, 7);
    w->top_menu->set_active_button(QStringLiteral("nothing"));
    for (MakeButton* b : w->top_menu->buttons)
        QVERIFY(!b->active);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("nothing"));
    QCOMPARE(w->bottom_bar->remaining_seconds, 3600);
}

void TestMainWindow::menu_button_images_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("after_enter");
    QTest::addColumn<QString>("after_leave");
    // Entering shows the hover picture in both cases; leaving takes it away only from an inactive
    // button, because the hover picture also marks the active one.
    QTest::addRow("inactive") << false << "hover"
                              << "normal";
    QTest::addRow("active") << true << "hover"
                            << "hover";
}

void TestMainWindow::menu_button_images()
{
    QFETCH(bool, active);
    QFETCH(QString, after_enter);
    QFETCH(QString, after_leave);
    MakeButton b(QStringLiteral("menuBtn5"), QStringLiteral("img/menu/topmenubtn5.png"),
                 QStringLiteral("img/menu/topmenubtn5over.png"));
    QVERIFY(QFileInfo::exists(b.normal_img));
    QVERIFY(QFileInfo::exists(b.hover_img));
    QVERIFY(!b.normal_img.contains(QLatin1Char('\\')));
    // The name is kept in the object_name field and Qt's own objectName stays empty, so findChild
    // by name does not find such a button.
    QCOMPARE(b.objectName(), QString());
    QCOMPARE(b.object_name, QStringLiteral("menuBtn5"));
    QVERIFY(!b.active);
    QCOMPARE(b.current_img(), b.normal_img);
    // The pair of checks also proves that shows_picture can tell the two pictures apart; the
    // checks by file name alone would not notice a wrong painting.
    QVERIFY(shows_picture(&b, b.normal_img));
    QVERIFY(!shows_picture(&b, b.hover_img));

    auto img = [&](const QString& which) { return which == QLatin1String("hover") ? b.hover_img : b.normal_img; };
    b.set_active(active);
    QCOMPARE(b.current_img(), img(active ? QStringLiteral("hover") : QStringLiteral("normal")));
    // The event is sent straight to the button, so the test does not depend on where the mouse
    // really is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&b, &enter);
    QCOMPARE(b.current_img(), img(after_enter));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    QCOMPARE(b.current_img(), img(after_leave));
    QVERIFY(shows_picture(&b, img(after_leave)));

    b.set_active(false);
    QCOMPARE(b.current_img(), b.normal_img);
}

void TestMainWindow::notice_and_charge_open_browser_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("path");
    QTest::addRow("notice") << "menuBtn8"
                            << "/rboard/rboard.html?db=notice";
    QTest::addRow("charge") << "charge_button"
                            << "/order/order.html";
}

void TestMainWindow::notice_and_charge_open_browser()
{
    QFETCH(QString, button);
    QFETCH(QString, path);
    // The recording browser has to be registered before the click, since the click is what looks
    // up the default browser.
    const QString out = install_recording_browser();
    auto w = make_window(record(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("lms")));
    tick(w->bottom_bar, 5);
    // Found by object name, as the two rows test buttons that are held in different places.
    auto* b = w->findChild<QPushButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(read_when_written(out), HOME_URL + path);
    // Neither counts as activity nor touches the menu.
    QCOMPARE(w->bottom_bar->remaining_seconds, 3595);
    QVERIFY(w->top_menu->buttons.value(QStringLiteral("lms"))->active);
    QVERIFY(!w->main_content->current_widget);
}

void TestMainWindow::countdown_label_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("logouts");
    // The text set at the start has another form than the one each tick writes, so it stays until
    // the first tick.
    QTest::addRow("start") << 0 << QStringLiteral("60:00") << 0;
    QTest::addRow("first tick") << 1 << QStringLiteral("로그인 유지 시간: 59 : 59") << 0;
    // After 60 ticks 3540 seconds are left, which is 59 minutes and 0 seconds; the next tick
    // leaves 3539, or 58 : 59.
    QTest::addRow("one minute") << 60 << QStringLiteral("로그인 유지 시간: 59 : 00") << 0;
    QTest::addRow("one minute one") << 61 << QStringLiteral("로그인 유지 시간: 58 : 59") << 0;
    QTest::addRow("last second") << 3599 << QStringLiteral("로그인 유지 시간: 00 : 01") << 0;
    QTest::addRow("end") << 3600 << QStringLiteral("로그인 유지 시간: 00 : 00") << 1;
    // Further calls after the end neither go below zero nor ask for a second logout.
    QTest::addRow("past end") << 3700 << QStringLiteral("로그인 유지 시간: 00 : 00") << 1;
}

void TestMainWindow::countdown_label()
{
    QFETCH(int, ticks);
    QFETCH(QString, label);
    QFETCH(int, logouts);
    BottomBar bar;
    QCOMPARE(bar.resettime, 3600);
    QCOMPARE(bar.timer->interval(), 1000);
    QVERIFY(bar.timer->isActive());
    QSignalSpy spy(&bar, &BottomBar::logout_requested);
    tick(&bar, ticks);
    QCOMPARE(bar.countdown_label->text(), label);
    QCOMPARE(spy.count(), logouts);
    // The timer runs until the logout is asked for and is stopped by then.
    QCOMPARE(bar.timer->isActive(), logouts == 0);
}

// 125 ticks leave 3475 seconds, shown as 57 : 55. The reset changes the number only, so the label
// keeps the old time until the next tick writes 3599 seconds as 59 : 59.
void TestMainWindow::reset_shows_at_next_tick()
{
    BottomBar bar;
    tick(&bar, 125);
    QCOMPARE(bar.countdown_label->text(), QStringLiteral("로그인 유지 시간: 57 : 55"));
    bar.reset_timer();
    QCOMPARE(bar.remaining_seconds, 3600);
    QCOMPARE(bar.countdown_label->text(), QStringLiteral("로그인 유지 시간: 57 : 55"));
    tick(&bar, 1);
    QCOMPARE(bar.countdown_label->text(), QStringLiteral("로그인 유지 시간: 59 : 59"));
}

enum class Activity {
    PressBottomLabel,
    PressContent,
    PressMenuBackground,
    PressTitleLabel,
    PressMenuButton,
    KeyOnLabel,
    KeyOnWindow,
    MouseMove,
    Wheel,
    RightPressContent,
};
// Needed so that a test row can carry the enum as a QVariant.
Q_DECLARE_METATYPE(Activity)

void TestMainWindow::activity_restarts_countdown_data()
{
    QTest::addColumn<Activity>("activity");
    QTest::addColumn<bool>("restarts");
    QTest::addRow("press on bottom bar label") << Activity::PressBottomLabel << true;
    QTest::addRow("press on content area") << Activity::PressContent << true;
    QTest::addRow("right press on content area") << Activity::RightPressContent << true;
    QTest::addRow("press on menu bar background") << Activity::PressMenuBackground << true;
    QTest::addRow("menu button") << Activity::PressMenuButton << true;
    QTest::addRow("key the label passes on") << Activity::KeyOnLabel << true;
    QTest::addRow("key on window") << Activity::KeyOnWindow << true;
    // The title bar keeps the press for dragging the window, so it does not get as far as the code
    // that restarts the countdown.
    QTest::addRow("press taken by title bar") << Activity::PressTitleLabel << false;
    QTest::addRow("mouse move") << Activity::MouseMove << false;
    QTest::addRow("wheel") << Activity::Wheel << false;
}

// Ten ticks first bring the count to 3590, so a restart to 3600 can be told from no effect.
void TestMainWindow::activity_restarts_countdown()
{
    QFETCH(Activity, activity);
    QFETCH(bool, restarts);
    auto w = make_window();
    tick(w->bottom_bar, 10);
    auto* countdown = w->bottom_bar->countdown_label;
    switch (activity) {
    case Activity::PressBottomLabel:
        QTest::mouseClick(countdown, Qt::LeftButton);
        break;
    case Activity::PressContent:
        QTest::mouseClick(w->main_content, Qt::LeftButton);
        break;
    case Activity::RightPressContent:
        QTest::mouseClick(w->main_content, Qt::RightButton);
        break;
    case Activity::PressMenuBackground:
        // Five px from the right edge is clear of the buttons: by the spacing checked in
        // menu_follows_view_flags the last one ends at 803 in a window 1024 px wide.
        QTest::mouseClick(w->top_menu, Qt::LeftButton, {}, QPoint(w->top_menu->width() - 5, 30));
        break;
    case Activity::PressMenuButton:
        QTest::mouseClick(w->top_menu->buttons.value(QStringLiteral("mms")), Qt::LeftButton);
        // Shows that the press was a real menu choice and not just a press that restarted the
        // countdown.
        QCOMPARE(w->main_content->panel_type, QStringLiteral("mms"));
        break;
    case Activity::KeyOnLabel:
        QTest::keyClick(countdown, Qt::Key_A);
        break;
    case Activity::KeyOnWindow:
        QTest::keyClick(w.get(), Qt::Key_F5);
        break;
    case Activity::PressTitleLabel:
        QTest::mouseClick(w->top_bar->member_label, Qt::LeftButton);
        break;
    case Activity::MouseMove: {
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w->main_content, &move);
        break;
    }
    case Activity::Wheel: {
        QWheelEvent wheel(QPointF(20, 20), QPointF(w->main_content->mapToGlobal(QPoint(20, 20))), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->main_content, &wheel);
        break;
    }
    }
    // 3590 means that the event left the count alone.
    QCOMPARE(w->bottom_bar->remaining_seconds, restarts ? 3600 : 3590);
}

// Drags the window by its title bar with events made by hand, since the movement depends on the
// global mouse position and on the held button.
void TestMainWindow::title_bar_drag_moves_window()
{
    auto w = make_window();
    w->move(100, 100);
    tick(w->bottom_bar, 3);
    const QPoint start = w->pos();
    TopMainBar* bar = w->top_bar;
    const QPoint p(300, 20);
    QTest::mousePress(bar, Qt::LeftButton, {}, p);
    QMouseEvent move(QEvent::MouseMove, QPointF(p + QPoint(40, 25)), QPointF(bar->mapToGlobal(p + QPoint(40, 25))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QCOMPARE(w->pos(), start + QPoint(40, 25));
    // The window moved under the mouse; the next move is measured from the recorded global point.
    QMouseEvent again(QEvent::MouseMove, QPointF(p), QPointF(bar->mapToGlobal(p) + QPoint(10, 0)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The bar has moved by (40, 25), so the same local point now lies that much further on the
    // screen. With 10 px more the mouse is (50, 25) from the press, of which only (10, 0) is new.
    QApplication::sendEvent(bar, &again);
    QCOMPARE(w->pos(), start + QPoint(50, 25));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, p);
    QMouseEvent loose(QEvent::MouseMove, QPointF(p), QPointF(bar->mapToGlobal(p) + QPoint(99, 99)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The event still claims a held left button, but the release has ended the drag, so the window
    // must stay.
    QApplication::sendEvent(bar, &loose);
    QCOMPARE(w->pos(), start + QPoint(50, 25));
    // The three ticks still count: neither the press nor the drag restarted the countdown.
    QCOMPARE(w->bottom_bar->remaining_seconds, 3597);
}

// A name without a widget gets a label that says so. Each load replaces the widget of the one
// before, and "msg" brings the message panels back and leaves current_widget null.
void TestMainWindow::undefined_widget_type_label()
{
    auto w = make_window();
    MainContent* content = w->main_content;
    QCOMPARE(content->objectName(), QStringLiteral("MainContent"));
    content->load_widget(QStringLiteral("chart"));
    auto* label = qobject_cast<QLabel*>(content->current_widget);
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("chart는 정의되지 않은 위젯입니다."));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QPointer<QWidget> old = label;
    content->load_widget(QStringLiteral("other"));
    // The old label is deleted later and not at once, so the waiting deletes have to run before
    // the QPointer is checked.
    flush_deletes();
    QVERIFY(!old);
    QVERIFY(content->current_widget);
    old = content->current_widget;
    content->load_widget(QStringLiteral("msg"));
    flush_deletes();
    QVERIFY(!old);
    QVERIFY(!content->current_widget);
}

// Follows the two panels through a change of type, a time without a parent and their return. They
// must be the same objects throughout, which the typed text and the QPointers show.
void TestMainWindow::panels_detached_and_reattached()
{
    auto w = make_window();
    MainContent* content = w->main_content;
    MessagePanelLeft* left = content->left_panel;
    QVERIFY(left);
    QCOMPARE(left->parentWidget(), content);
    QCOMPARE(content->layout()->indexOf(left), 0);
    left->content_edit->setPlainText(QStringLiteral("안녕하세요"));
    QWidget* right = content->right_panel;
    QVERIFY(right);
    QPointer<QWidget> left_alive = left;
    QPointer<QWidget> right_alive = right;

    // The last member of the arguments chooses the panel type; here it switches the shown panels
    // to lms in place, with their order in the layout unchanged.
    content->load_widget(QStringLiteral("msg"), WidgetArgs{QString(), {}, {}, QStringLiteral("lms")});
    QCOMPARE(content->panel_type, QStringLiteral("lms"));
    QCOMPARE(left->panel_type, QStringLiteral("lms"));
    QVERIFY(left->title_edit->isVisible());
    QCOMPARE(left->parentWidget(), content);
    QCOMPARE(right->parentWidget(), content);
    QCOMPARE(content->layout()->indexOf(left), 0);
    QCOMPARE(content->layout()->indexOf(right), 1);

    content->load_widget(QStringLiteral("elsewhere"));
    flush_deletes();
    QVERIFY(left_alive && right_alive);
    // The panels outlive the other widget because they are taken out of the content area and not
    // deleted; until they return, no parent widget owns them.
    QVERIFY(!left->parentWidget());
    QVERIFY(!right->parentWidget());
    QCOMPARE(content->layout()->indexOf(left), -1);

    content->load_widget(QStringLiteral("msg"));
    // A load without a type goes back to sms, even though the panels were lms when they were put
    // aside.
    QCOMPARE(content->panel_type, QStringLiteral("sms"));
    QCOMPARE(left->panel_type, QStringLiteral("sms"));
    QVERIFY(!left->title_edit->isVisible());
    QCOMPARE(left->parentWidget(), content);
    QVERIFY(left->isVisible());
    QCOMPARE(left->content_edit->toPlainText(), QStringLiteral("안녕하세요"));
    // Just the two panels: neither the label nor a second entry for a panel is left in the layout.
    QCOMPARE(content->layout()->count(), 2);

    // Detached panels go with the window.
    content->load_widget(QStringLiteral("elsewhere"));
    // Qt deletes a widget's children, but the detached panels have no parent at this point, so
    // something in the window has to delete them explicitly.
    w.reset();
    QVERIFY(!left_alive && !right_alive);
}

void TestMainWindow::unknown_page_changes_nothing()
{
    auto w = make_window();
    // Puts a label on show first, so that there is a widget that a wrong page change would
    // replace.
    w->main_content->load_widget(QStringLiteral("chart"));
    QWidget* shown = w->main_content->current_widget;
    // Starts after the window is built, so the text compared below holds only what load_page
    // prints.
    CoutCapture out;
    w->load_page(QStringLiteral("menuBtn9"));
    flush_deletes();
    QCOMPARE(w->main_content->current_widget, shown);
    QCOMPARE(out.text(), QStringLiteral("지원하지 않는 페이지: menuBtn9\n"));
}

TEVANO_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
