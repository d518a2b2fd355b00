// The login when nothing answers at the service's address (the test points HOME_URL at a closed port).
#include "log_capture.h"
#include "test_support.h"

#include "config/cfg.h"
#include "config/kor.h"
#include "ui/login_body.h"
#include "ui/login_window.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// Clicks the login button once against a closed port and checks that the failure shows up only in
// the log. The checks follow the click with no wait, so they rely on the login attempt finishing
// inside click().
class TestLoginOffline : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip here, in initTestCase, skips the test below too, so no login is sent to a host
        // other than loopback.
        if (!is_dev_build() || QUrl(HOME_URL).host() != QLatin1String("127.0.0.1"))
            QSKIP("needs a development build with HOME_URL on loopback");
    }

    void dead_server_leaves_the_window_ready()
    {
        // QPointer turns null if the window gets deleted during the login, which the isNull()
        // check below detects.
        QPointer<LoginWindow> window = new LoginWindow;
        window->show();
        LoginBody* body = window->login_body;
        body->id_input->setText(QStringLiteral("kim01"));
        body->pw_input->setText(QStringLiteral("secret-pw"));
        ModalRecorder modals;
        LogCapture log;
        body->login_button->click();

        QVERIFY(modals.shown.isEmpty());
        const QStringList errors = log.matching(QStringLiteral("ERROR"), QStringLiteral("로그인 서버 연결에 실패 : "));
        QCOMPARE(errors.size(), 1);
        // The prefix alone does not pass: more than 25 characters of detail must follow it.
        QVERIFY(errors.first().size() > QStringLiteral("로그인 서버 연결에 실패 : ").size() + 25);
        QVERIFY(!log.all().contains(QStringLiteral("secret-pw")));
        QVERIFY(!window.isNull());
        QVERIFY(window->isVisible());
        QCOMPARE(body->pw_input->text(), QStringLiteral("secret-pw"));
        QVERIFY(!body->main_window);
        // Also catches a main window that was created but not stored in body->main_window.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<MainWindow*>(w));
        delete window;
    }
};

TEVANO_TEST_MAIN(TestLoginOffline)
#include "test_login_offline.moc"
