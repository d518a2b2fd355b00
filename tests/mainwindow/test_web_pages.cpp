// The service pages inside the main window, against the local service's own pages: signed in, activity,
// pop-ups, the page's boxes, downloads, the context-menu block and what a logout leaves behind.
#include "config/cfg.h"
#include "devserver_client.h"
#include "lib/btnmake.h"
#include "log_capture.h"
#include "test_support.h"
#include "ui/bottom_bar.h"
#include "ui/login_window.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/top_menu_bar.h"
#include "web/custom_web_engine_page.h"
#include "web/custom_web_engine_view.h"
#include "web/web_event_bridge.h"
#include "web/web_page_loader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QtTest>

namespace {

// Gives null when the content area holds no widget or one that is not a web page, because
// qobject_cast passes null through and refuses other classes. Callers check for that before they
// use the loader.
WebPageLoader* shown_loader(MainWindow& w)
{
    return qobject_cast<WebPageLoader*>(w.main_content->current_widget);
}

// Opens a menu page and waits until it has loaded.
WebPageLoader* open_page(MainWindow& w, const QString& menu)
{
    // The menu name must be a key of the button map: a lookup that finds nothing would give a null
    // button to click.
    w.top_menu->buttons.value(menu)->click();
    WebPageLoader* loader = shown_loader(w);
    if (!loader)
        return nullptr;
    // The spy can only be attached after the click, as the click is what puts the new loader in
    // place. It counts on loadFinished arriving in a later turn of the event loop, which starts
    // with the wait below.
    QSignalSpy loaded(loader->page.data(), &QWebEnginePage::loadFinished);
    // Two failures end in null here: no answer within 20 seconds, and a loadFinished that carries
    // false, meaning the page did not load.
    if (!loaded.wait(20000) || !loaded.first().first().toBool())
        return nullptr;
    return loader;
}

// Turns the engine's asynchronous script call into a blocking one: the callback stores the value
// and sets the flag while wait_until keeps events running. Because events run, boxes, pop-ups and
// downloads that the script sets off can be handled before this returns.
QVariant run_js(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    // A script that stays silent for 10 seconds leaves a warning and an invalid QVariant rather
    // than failing the test, so a caller has to check the effect it was after.
    if (!wait_until([&] { return done; }, 10000))
        qWarning("script did not answer: %s", qPrintable(script));
    return result;
}

// The page's own scripts have connected the web channel and hold the bridge.
bool bridge_ready(QWebEnginePage* page)
{
    // Asks again and again, since the page sets the bridge some time after its load has finished.
    // With typeof, a bridge that does not exist yet reads as "undefined" instead of raising a
    // script error.
    return wait_until([&] { return run_js(page, QStringLiteral("typeof window.bridge")) == "object"; }, 10000);
}

// Pop-ups are windows of their own but still children of the main window, so they are found by
// object name. One that has been deleted drops out of the list by itself.
QList<QWebEngineView*> popups(MainWindow& w)
{
    return w.findChildren<QWebEngineView*>(QStringLiteral("tevano_popup"));
}

QPoint page_centre(QWebEngineView* view)
{
    return QPoint(view->width() / 2, view->height() / 2);
}

} // namespace

// Each data row starts from a new account and a newly signed-in main window, built in init() and
// torn down in cleanup(). Only the connection to the local service lasts for the whole run, which
// is why tests take a journal mark and filter by usercode before they count requests.
class TestWebPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menu_page_opens_signed_in_data();
    void menu_page_opens_signed_in();
    void activity_in_page_restarts_countdown_data();
    void activity_in_page_restarts_countdown();
    void print_from_page_data();
    void print_from_page();
    void window_open_twice_gives_one_popup();
    void confirm_and_alert_data();
    void confirm_and_alert();
    void console_lines_are_logged();
    void download_offers_bare_name_data();
    void download_offers_bare_name();
    void context_menu_block_ignores_case_data();
    void context_menu_block_ignores_case();
    void panels_and_back_build_new_loader();
    void logout_ends_web_session_data();
    void logout_ends_web_session();

private:
    DevServerClient server_;
    DevAccount account_;
    std::unique_ptr<MainWindow> window_;
};

// A failure here makes Qt Test skip the test functions, so a machine without the local service
// reports one clear reason instead of a failure per row.
void TestWebPages::initTestCase()
{
    QVERIFY2(server_.available(), qPrintable(server_.missing()));
}

void TestWebPages::init()
{
    REQUIRE_ACCOUNT(account, server_.create_account());
    account_ = account;
    QString why;
    window_ = sign_in(account_, &why);
    QVERIFY2(window_, qPrintable(why));
}

// Closes what a test left open, then destroys the main window. The order of the last two steps
// matters: objects that the window's destruction hands to deleteLater() are still pending
// afterwards.
void TestWebPages::cleanup()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != window_.get() && w->isVisible())
            w->close();
    }
    window_.reset();
    // No event loop runs between two tests here, so pending deletions are carried out by hand.
    // Otherwise web pages of this row could live on into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestWebPages::menu_page_opens_signed_in_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("path");
    QTest::addRow("history") << "menuBtn4"
                             << "/appweb2/msglist.html";
    QTest::addRow("orders") << "menuBtn5"
                            << "/appweb2/orderlist.html";
    QTest::addRow("users") << "menuBtn6"
                           << "/appweb2/myuser.html";
    QTest::addRow("account") << "menuBtn7"
                             << "/appweb2/myinfo.html";
}

// Opens each page through its menu button and then reads the service's journal to see what the
// engine really sent, instead of trusting what the page displays.
void TestWebPages::menu_page_opens_signed_in()
{
    QFETCH(QString, menu);
    QFETCH(QString, path);
    // Taken before the click, so the count below covers this page load and nothing that signing in
    // requested.
    const qint64 mark = server_.journal_mark();
    WebPageLoader* loader = open_page(*window_, menu);
    QVERIFY(loader);
    const auto gets = server_.requests(path, mark, account_.usercode);
    // Exactly one, so a page that is loaded twice fails as well as one that is never asked for.
    QCOMPARE(gets.size(), 1);
    const QJsonObject get = gets.first();
    QCOMPARE(get.value(QLatin1String("method")).toString(), QStringLiteral("GET"));
    // The whole query is compared, so an additional parameter fails just like a missing or wrong
    // one.
    QCOMPARE(get.value(QLatin1String("query")).toObject(), (QJsonObject{{QStringLiteral("usercode"), account_.usercode},
                                                                        {QStringLiteral("userid"), account_.userid}}));
    // The journal lists cookies by name. This shows that the session cookie went along; the status
    // below shows that the service accepted it.
    QVERIFY(get.value(QLatin1String("cookies")).toArray().contains(QStringLiteral("PHPSESSID")));
    // The service answers a page without a valid session with its login-required page (401).
    QCOMPARE(get.value(QLatin1String("status")).toInt(), 200);
}

void TestWebPages::activity_in_page_restarts_countdown_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addRow("history") << "menuBtn4";
    QTest::addRow("orders") << "menuBtn5";
    QTest::addRow("users") << "menuBtn6";
    QTest::addRow("account") << "menuBtn7";
}

// Lets the countdown run down by hand, acts inside the page and waits for the countdown to jump
// back up, first for the mouse and then for the keyboard. The bridge has to be ready beforehand,
// or the page would have no way to report the activity.
void TestWebPages::activity_in_page_restarts_countdown()
{
    QFETCH(QString, menu);
    WebPageLoader* loader = open_page(*window_, menu);
    QVERIFY(loader);
    QVERIFY(bridge_ready(loader->page));
    BottomBar* bar = window_->bottom_bar;
    // The real one-second timer runs beside these ticks: count from a full hour, and take activity as
    // having restarted it when it is back above anything the ticks and that timer leave.
    bar->reset_timer();
    for (int i = 0; i < 100; ++i)
        bar->update_countdown();
    // Exact, because no events are processed between the reset and this line, so the real timer
    // cannot tick in between: 3600 - 100 = 3500.
    QCOMPARE(bar->remaining_seconds, 3500);

    // A real click into the page, through the web engine's own input widget.
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The engine takes mouse and keys in an inner widget that it sets as the view's focus proxy.
    // Events sent to the view itself would not reach the page.
    QWidget* input = loader->webview->focusProxy();
    QVERIFY(input);
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, page_centre(loader->webview));
    // A restart puts the value at 3600, and the real timer takes off about 10 at most during this
    // wait, leaving some 3590. Without a restart it could only fall from 3500, so 3580 separates
    // the two cases.
    WAIT_VERIFY(bar->remaining_seconds > 3580, 10000);

    // Runs the countdown down again so that the restart caused by the click cannot pass for one
    // caused by the key.
    for (int i = 0; i < 100; ++i)
        bar->update_countdown();
    // An upper bound this time, not an exact value: events ran during the wait above, so the real
    // timer may already have taken a second or more off the 3600.
    QVERIFY(bar->remaining_seconds <= 3500);
    QTest::keyClick(input, Qt::Key_A);
    WAIT_VERIFY(bar->remaining_seconds > 3580, 10000);
}

void TestWebPages::print_from_page_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addRow("printed") << true;
    QTest::addRow("dialog cancelled") << false;
}

// Presses the page's own print button and answers the print dialog from the callback. Accepting
// must end in a real PDF and a print_finished(true); cancelling must leave neither a file nor a
// signal.
void TestWebPages::print_from_page()
{
    QFETCH(bool, accept);
    WebPageLoader* loader = open_page(*window_, QStringLiteral("menuBtn7"));
    QVERIFY(loader);
    QVERIFY(bridge_ready(loader->page));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    ModalRecorder modals;
    QWidget* dialog_parent = nullptr;
    // Runs while the dialog is up, so its parent and its printer are read and set here; the return
    // value serves as the dialog's result. The cast is confirmed afterwards by the recorded class
    // name.
    modals.answer = [&](QDialog& d) {
        auto& print = static_cast<QPrintDialog&>(d);
        dialog_parent = print.parentWidget();
        if (!accept)
            return int(QDialog::Rejected);
        // Sends the output to a file instead of a real printer, which also gives the test
        // something to inspect.
        print.printer()->setOutputFormat(QPrinter::PdfFormat);
        print.printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    };
    // Set up before the button is pressed so that it records the signal from the start.
    QSignalSpy finished(loader->bridge.data(), &WebEventBridge::print_finished);
    run_js(loader->page, QStringLiteral("document.getElementById('printBtn').click()"));
    WAIT_COMPARE(modals.shown.size(), 1, 10000);
    QCOMPARE(modals.shown.first().class_name, QStringLiteral("QPrintDialog"));
    QCOMPARE(dialog_parent, loader->webview.data());
    if (accept) {
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A PDF file begins with these five characters, so an empty or broken output file does not
        // pass.
        QVERIFY(file.read(5) == "%PDF-");
    } else {
        // Waits half a second with events running, so a signal that came late despite the cancel
        // would still be caught.
        QVERIFY(!finished.wait(500));
        QVERIFY(!QFile::exists(pdf));
    }
}

// Follows one pop-up from its opening through reuse and closing to its replacement. Reuse shows in
// two ways: the count stays at one, and the pointer taken at the start shows the new address.
void TestWebPages::window_open_twice_gives_one_popup()
{
    WebPageLoader* loader = open_page(*window_, QStringLiteral("menuBtn6"));
    QVERIFY(loader);
    const qint64 mark = server_.journal_mark();
    // The page's own button opens the add-user form as a pop-up.
    run_js(loader->page, QStringLiteral("openAdd()"));
    WAIT_COMPARE(popups(*window_).size(), 1, 10000);
    // Becomes null once the view is deleted, which is how the checks further down tell a pop-up
    // that is still open from one that is gone.
    QPointer<QWebEngineView> popup = popups(*window_).first();
    QCOMPARE(popup->windowTitle(), QStringLiteral("Tevano 팝업"));
    QCOMPARE(popup->size(), QSize(600, 800));
    QVERIFY(popup->isWindow() && popup->isVisible());
    // Waited for, because the pop-up can exist before its navigation has got as far as an address.
    WAIT_COMPARE(popup->url().path(), QStringLiteral("/appweb2/myuser_add.html"), 10000);
    // Served signed in: the pop-up trusted the service's certificate and carried the cookie.
    WAIT_COMPARE(server_.requests(QStringLiteral("/appweb2/myuser_add.html"), mark, account_.usercode).size(), 1,
                 10000);
    QCOMPARE(server_.requests(QStringLiteral("/appweb2/myuser_add.html"), mark, account_.usercode)
                 .first()
                 .value(QLatin1String("status"))
                 .toInt(),
             200);

    // The second window.open loads into the same pop-up.
    const QString second = QStringLiteral("/appweb2/msglist.html?usercode=") + account_.usercode;
    // Uses a window name of its own, 'other', so the reuse cannot come from a page asking for the
    // same named window twice.
    run_js(loader->page, QStringLiteral("window.open('%1', 'other')").arg(second));
    WAIT_COMPARE(popup->url().path(), QStringLiteral("/appweb2/msglist.html"), 10000);
    QCOMPARE(popups(*window_).size(), 1);

    // The pop-up stays when the content area switches; its window.close() closes it.
    window_->top_menu->buttons.value(QStringLiteral("sms"))->click();
    QVERIFY(popup);
    run_js(popup->page(), QStringLiteral("window.close()"));
    WAIT_VERIFY(!popup, 10000);

    // The next window.open makes a new one.
    loader = open_page(*window_, QStringLiteral("menuBtn6"));
    QVERIFY(loader);
    run_js(loader->page, QStringLiteral("openAdd()"));
    WAIT_COMPARE(popups(*window_).size(), 1, 10000);
}

void TestWebPages::confirm_and_alert_data()
{
    QTest::addColumn<QString>("answer"); // how the confirm box is answered
    QTest::addColumn<QString>("alert");
    QTest::addRow("yes") << "yes"
                         << "저장되었습니다.";
    QTest::addRow("escape") << "escape"
                            << "취소되었습니다.";
    QTest::addRow("close button") << "close"
                                  << "취소되었습니다.";
}

// The page's script asks with confirm() and then reports the outcome with alert(), so the second
// box's text shows which answer the script received. Escape and the close button must both count
// as a no.
void TestWebPages::confirm_and_alert()
{
    QFETCH(QString, answer);
    QFETCH(QString, alert);
    WebPageLoader* loader = open_page(*window_, QStringLiteral("menuBtn7"));
    QVERIFY(loader);
    ModalRecorder modals;
    QVector<QMessageBox::Icon> icons;
    QVector<int> button_pixels;
    QVector<QColor> button_faces;
    // Called once per box. The icon is appended first, so a size of 1 means the confirm box is up
    // and a size of 2 the alert that follows it.
    modals.answer = [&](QDialog& d) {
        auto& box = static_cast<QMessageBox&>(d);
        icons << box.icon();
        // Applies the style sheet now; before that the button could still report its default font
        // and pixelSize() would not give the styled size.
        box.ensurePolished();
        button_pixels << box.buttons().first()->font().pixelSize();
        // A point near the button's corner, away from the caption, so the colour read is that of
        // the face and not of a letter.
        button_faces << shown_color(box.buttons().first(), QPoint(3, 3));
        if (icons.size() == 1) {
            if (answer == QLatin1String("yes"))
                box.buttons().first()->click();
            else if (answer == QLatin1String("escape"))
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                box.close();
        } else {
            box.buttons().first()->click();
        }
        // Passes on the result that the click, the key or the close has just left in the box.
        return box.result();
    };
    run_js(loader->page, QStringLiteral("saveNotify()"));
    WAIT_COMPARE(modals.shown.size(), 2, 10000);
    const ShownModal confirm = modals.shown.at(0);
    QCOMPARE(confirm.title, QStringLiteral("Tevano"));
    QVERIFY(confirm.text.contains(QStringLiteral("알림 수신 설정을 저장하시겠습니까?")));
    QCOMPARE(confirm.buttons, (QStringList{QStringLiteral("예"), QStringLiteral("아니오")}));
    QCOMPARE(icons.at(0), QMessageBox::Question);
    QVERIFY(modals.shown.at(1).text.contains(alert));
    QCOMPARE(icons.at(1), QMessageBox::Information);
    QCOMPARE(modals.shown.at(1).buttons.size(), 1);
    // Both boxes in the page boxes' look: white buttons with 13 px captions.
    QCOMPARE(button_pixels, (QVector<int>{13, 13}));
    QCOMPARE(button_faces, (QVector<QColor>{QColor(Qt::white), QColor(Qt::white)}));
}

// The engine's message levels are mapped to log levels: an error, level 2, is written as INFO, and
// a plain note, level 0, as DEBUG. The capture starts after the load, so lines from the page's
// start-up are not in it.
void TestWebPages::console_lines_are_logged()
{
    WebPageLoader* loader = open_page(*window_, QStringLiteral("menuBtn4"));
    QVERIFY(loader);
    LogCapture log;
    run_js(loader->page, QStringLiteral("console.log('plain note'); console.error('broken thing');"));
    // Waits for the later of the two lines. Once it is logged the earlier one is too, so the DEBUG
    // check below needs no wait of its own.
    WAIT_VERIFY(!log.matching(QStringLiteral("INFO"), QStringLiteral("broken thing")).isEmpty(), 10000);
    const QString error = log.matching(QStringLiteral("INFO"), QStringLiteral("broken thing")).first();
    QVERIFY2(error.contains(QStringLiteral("JS Console (2): broken thing (line 1 in ")), qPrintable(error));
    QCOMPARE(log.matching(QStringLiteral("DEBUG"), QStringLiteral("JS Console (0): plain note (line 1 in ")).size(), 1);
}

void TestWebPages::download_offers_bare_name_data()
{
    QTest::addColumn<bool>("save");
    QTest::addRow("saved where chosen") << true;
    QTest::addRow("cancelled") << false;
}

// Clicks the page's download link and answers the save dialog, either with a path or by
// cancelling. The file must end up at the chosen path or nowhere, and a discarded loader living
// beside the shown one must not cause a second dialog.
void TestWebPages::download_offers_bare_name()
{
    QFETCH(bool, save);
    // A loader switched away from, still alive (as one finishing its load is), answers nothing.
    auto* discarded = new WebPageLoader(window_->main_content, window_->session, window_.get());
    discarded->discard();
    WebPageLoader* loader = open_page(*window_, QStringLiteral("menuBtn5"));
    QVERIFY(loader);

    QTemporaryDir chosen_dir;
    const QString chosen = chosen_dir.filePath(QStringLiteral("주문 내역.xlsx"));
    const QString engine_dir = QWebEngineProfile::defaultProfile()->downloadPath();
    // Taken before the download and compared at the end, to catch a copy left in the engine's own
    // download folder.
    const QStringList engine_before = QDir(engine_dir).entryList(QDir::Files);
    ModalRecorder modals;
    FileDialogAnswer files(save ? chosen : QString());
    QPointer<QWebEngineDownloadItem> item;
    // Ends with this case: the next row's download must not reach this row's item.
    QObject scope;
    // This connection only watches: it keeps the item so that its final state can be read, and
    // leaves accepting or cancelling to the application.
    connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, &scope,
            [&](QWebEngineDownloadItem* d) { item = d; });
    run_js(loader->page, QStringLiteral("document.querySelector('a.btn.green').click()"));
    WAIT_VERIFY(item, 10000);
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(files.asked.first().title, QStringLiteral("엑셀 파일 저장"));
    QVERIFY(files.asked.first().save);
    const QString offered = files.asked.first().proposed;
    // The anchors at both ends rule out a folder in front of the name or a counter behind it; what
    // may vary is the eight digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^orderlist_\\d{8}\\.xlsx$")).match(offered).hasMatch(),
             qPrintable(offered));
    if (save) {
        WAIT_COMPARE(item->state(), QWebEngineDownloadItem::DownloadCompleted, 20000);
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An .xlsx file is a zip archive, which starts with these two letters. An HTML error page
        // saved under that name would fail here.
        QVERIFY(file.read(2) == "PK");
    } else {
        WAIT_COMPARE(item->state(), QWebEngineDownloadItem::DownloadCancelled, 10000);
        QVERIFY(QDir(chosen_dir.path()).isEmpty());
    }
    QCOMPARE(QDir(engine_dir).entryList(QDir::Files), engine_before);
    // Checked again now that the download is over, so a second dialog that came up later would
    // also be noticed.
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(modals.shown.size(), 0);
    delete discarded;
}

void TestWebPages::context_menu_block_ignores_case_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shown");
    QTest::addRow("blocked page in capitals") << "/appweb2/OrderList.HTML" << false;
    QTest::addRow("blocked page") << "/appweb2/myinfo.html" << false;
    QTest::addRow("other page") << "/appweb2/keepalive.php" << true;
}

// Right-clicks in a page and compares both the view's signal and the popup that is really open
// with what the row expects.
void TestWebPages::context_menu_block_ignores_case()
{
    QFETCH(QString, path);
    QFETCH(bool, shown);
    // Loaded by path rather than through a menu button, since the spelling in capitals is not one
    // that the menu opens.
    window_->main_content->load_widget(QStringLiteral("web"), window_->service_page(path));
    WebPageLoader* loader = shown_loader(*window_);
    QVERIFY(loader);
    QSignalSpy loaded(loader->page.data(), &QWebEnginePage::loadFinished);
    // Unlike open_page(), this waits only for the load to end and does not ask whether it
    // succeeded.
    QVERIFY(loaded.wait(20000));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QSignalSpy handled(loader->webview.data(), &CustomWebEngineView::context_menu_handled);
    QTest::mouseClick(loader->webview->focusProxy(), Qt::RightButton, Qt::NoModifier, page_centre(loader->webview));
    // The click travels through the engine before the view answers. Without this wait, a blocked
    // menu would look the same as one that has not opened yet.
    QVERIFY(handled.wait(10000));
    QCOMPARE(handled.first().first().toBool(), shown);
    QCOMPARE(QApplication::activePopupWidget() != nullptr, shown);
    // An open popup takes the mouse and keyboard, so it is closed before the test ends.
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
}

// A page that is left is thrown away, not kept hidden. The null pointer proves the first loader
// was destroyed, and the second request proves the page was fetched anew.
void TestWebPages::panels_and_back_build_new_loader()
{
    const qint64 mark = server_.journal_mark();
    QPointer<WebPageLoader> first = open_page(*window_, QStringLiteral("menuBtn4"));
    QVERIFY(first);
    window_->top_menu->buttons.value(QStringLiteral("sms"))->click();
    QCOMPARE(window_->main_content->current_widget, nullptr);
    // The loader is removed with a deferred deletion, which would otherwise wait for the next
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    WebPageLoader* second = open_page(*window_, QStringLiteral("menuBtn4"));
    QVERIFY(second);
    QCOMPARE(server_.requests(QStringLiteral("/appweb2/msglist.html"), mark, account_.usercode).size(), 2);
}

void TestWebPages::logout_ends_web_session_data()
{
    QTest::addColumn<bool>("idle");
    QTest::addRow("logout button") << false;
    QTest::addRow("idle logout") << true;
}

// Covers both ways out, the button and the countdown reaching zero. Each must close the pop-up and
// clear the session cookie, which is tested by requesting an account page from a fresh view on the
// same profile.
void TestWebPages::logout_ends_web_session()
{
    QFETCH(bool, idle);
    WebPageLoader* loader = open_page(*window_, QStringLiteral("menuBtn6"));
    QVERIFY(loader);
    run_js(loader->page, QStringLiteral("openAdd()"));
    WAIT_COMPARE(popups(*window_).size(), 1, 10000);
    QPointer<QWebEngineView> popup = popups(*window_).first();

    if (idle) {
        // The countdown holds 3600 at most, so this many ticks bring it to zero without an hour of
        // waiting, whatever the real timer has already taken off.
        for (int i = 0; i < 3600; ++i)
            window_->bottom_bar->update_countdown();
    } else {
        window_->bottom_bar->logout_button->click();
    }
    QVERIFY(window_->login_window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!popup);

    // Whoever sits down next opens the account's pages without a session: the store holds no PHPSESSID.
    QWebEngineView stranger;
    const qint64 mark = server_.journal_mark();
    QSignalSpy loaded(&stranger, &QWebEngineView::loadFinished);
    // The default profile is the one whose cookies are in question; a new profile would have none
    // and the test would pass for the wrong reason.
    stranger.setPage(new CustomWebEnginePage(QWebEngineProfile::defaultProfile(), nullptr, &stranger));
    // Keeps the usercode in the address, so the account is named just as before and the missing
    // cookie is what the service has to refuse.
    stranger.load(QUrl(HOME_URL + QStringLiteral("/appweb2/myinfo.html?usercode=") + account_.usercode));
    QVERIFY(loaded.wait(20000));
    const auto gets = server_.requests(QStringLiteral("/appweb2/myinfo.html"), mark, account_.usercode);
    QCOMPARE(gets.size(), 1);
    QVERIFY(!gets.first().value(QLatin1String("cookies")).toArray().contains(QStringLiteral("PHPSESSID")));
    QCOMPARE(gets.first().value(QLatin1String("status")).toInt(), 401);
}

TEVANO_TEST_MAIN(TestWebPages)
#include "test_web_pages.moc"
