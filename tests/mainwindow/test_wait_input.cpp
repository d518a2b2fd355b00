// Input that the window system delivers while the GUI thread waits for the service is thrown away:
// it neither acts during the wait nor once the reply is in.
#include "devserver_client.h"
#include "test_support.h"

#include "config/logger.h"
#include "ui/bottom_bar.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/top_main_bar.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <private/qhighdpiscaling_p.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

// The service's delay holds the wait open while the input queued at its start is delivered; input that
// came in after the wait instead would reach its button, and the counts below would fail.
constexpr int kDelayMs = 1000;
const QString kMemberPath = QStringLiteral("/flatformconn/member.php");

// Queues input as a platform plugin does for a real mouse or keyboard: into the window system's queue,
// to be delivered by whatever event loop runs next.
void queue_input(QWidget* target, const QString& kind)
{
    QWidget* top = target->window();
    QWindow* window = top->windowHandle();
    const QPoint centre = target->rect().center();
    // A platform plugin reports device pixels, which the application's scale factor turns back into ours.
    const QPointF local = QHighDpi::toNativeLocalPosition(QPointF(target->mapTo(top, centre)), window);
    const QPointF global = QHighDpi::toNativePixels(QPointF(target->mapToGlobal(centre)), window);
    if (kind == QLatin1String("click")) {
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    } else {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    }
}

// Delivers whatever the window system still holds.
void deliver_queued_input()
{
    QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents();
}

} // namespace

class TestWaitInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void input_during_a_wait_is_dropped_data();
    void input_during_a_wait_is_dropped();
    void dialog_opened_during_a_wait_takes_input();

private:
    DevServerClient server_;
};

void TestWaitInput::initTestCase()
{
    QVERIFY2(server_.available(), qPrintable(server_.missing()));
    setup_logger();
}

void TestWaitInput::input_during_a_wait_is_dropped_data()
{
    QTest::addColumn<QString>("target"); // "refresh" or "logout"
    QTest::addColumn<QString>("kind");   // "click" or "space"
    QTest::addColumn<int>("times");
    QTest::addRow("three clicks on the refresh") << "refresh"
                                                 << "click" << 3;
    QTest::addRow("Space twice on the focused refresh") << "refresh"
                                                        << "space" << 2;
    QTest::addRow("a click on 로그아웃") << "logout"
                                         << "click" << 1;
}

void TestWaitInput::input_during_a_wait_is_dropped()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(int, times);
    REQUIRE_ACCOUNT(account, server_.create_account());
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QPushButton* refresh = w->top_bar->refresh_button;
    QPushButton* aim = target == QLatin1String("refresh") ? refresh : w->bottom_bar->logout_button;
    if (kind == QLatin1String("space")) {
        aim->setFocusPolicy(Qt::StrongFocus);
        aim->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), aim);
    }
    QSignalSpy logouts(w->bottom_bar, &BottomBar::logout_requested);
    QVERIFY2(server_.set_fault(kMemberPath, QStringLiteral("delay"), account.userid, kDelayMs),
             qPrintable(server_.last_error()));

    const qint64 mark = server_.journal_mark();
    int queued = 0;
    // Runs inside the refresh's wait: timers go on while it waits.
    QTimer::singleShot(0, aim, [&] {
        for (; queued < times; ++queued)
            queue_input(aim, kind);
    });
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(queued, times);
    deliver_queued_input();
    server_.clear_faults(kMemberPath, account.userid);

    QCOMPARE(server_.requests(kMemberPath, mark, account.usercode).size(), 1);
    QCOMPARE(logouts.count(), 0);
    QVERIFY(w->isVisible());
    QVERIFY(!w->login_window);

    // The same input once the wait is over reaches its button: the queued input above did land on it.
    queue_input(aim, kind);
    deliver_queued_input();
    if (target == QLatin1String("refresh")) {
        QCOMPARE(server_.requests(kMemberPath, mark, account.usercode).size(), 2);
    } else {
        QCOMPARE(logouts.count(), 1);
        QVERIFY(w->login_window);
        delete w->login_window.data();
    }
}

void TestWaitInput::dialog_opened_during_a_wait_takes_input()
{
    REQUIRE_ACCOUNT(account, server_.create_account());
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));
    QVERIFY2(server_.set_fault(kMemberPath, QStringLiteral("delay"), account.userid, kDelayMs),
             qPrintable(server_.last_error()));

    // A box that comes up while the window waits (say, from a timer) runs a loop of its own; the user
    // must be able to answer it, or the wait could never end.
    int result = -1;
    QTimer::singleShot(0, w.get(), [&] {
        QDialog box(w.get());
        auto* ok = new QPushButton(QStringLiteral("확인"), &box);
        ok->resize(80, 30);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        QTimer::singleShot(0, ok, [ok] {
            QVERIFY(QTest::qWaitForWindowExposed(ok->window()));
            queue_input(ok, QStringLiteral("click"));
        });
        QTimer::singleShot(kDelayMs * 3, &box, &QDialog::reject);
        result = box.exec();
    });
    QTest::mouseClick(w->top_bar->refresh_button, Qt::LeftButton);
    server_.clear_faults(kMemberPath, account.userid);
    QCOMPARE(result, int(QDialog::Accepted));
}

TEVANO_TEST_MAIN(TestWaitInput)
#include "test_wait_input.moc"
