/*
 * Starts the demo tour as a separate process and judges it from outside: by its exit code, by the
 * lines it prints, by the pictures it saves and by the job the service has stored afterwards. The
 * account is created once, before the tour, and its id and password are handed to the process. The
 * printed lines lead to the picture files, so the output is read completely before the pictures
 * are opened.
 */
#include "devserver_client.h"
#include "test_support.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Runs the demo's tour as the demo runs it, as its own process against the local service, with an account
// of its own.
class TestDemoTour : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tour_runs_to_its_end();

private:
    DevServerClient server_;
    // Kept for the whole run: the tour logs in with it, and the stored job is looked up under it
    // afterwards.
    DevAccount account_;
};

void TestDemoTour::initTestCase()
{
    QVERIFY2(server_.available(), qPrintable(server_.missing()));
    DevAccountOptions options;
    // The account gets one sender number up front, so the tour has one to send from.
    options.senders = QStringList{QStringLiteral("021234567")};
    REQUIRE_ACCOUNT(account, server_.create_account(options, QStringLiteral("tour")));
    // The macro declares a local variable, so the account is copied to the member to outlast this
    // function.
    account_ = account;
}

void TestDemoTour::tour_runs_to_its_end()
{
    // Removed with its contents when the test ends, including the password file and the pictures.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString password_file = dir.filePath(QStringLiteral("password"));
    write_test_file(password_file, account_.password.toUtf8() + "\n");
    const QString shots = dir.filePath(QStringLiteral("shots"));

    QProcess tour;
    // Error output goes straight to the test's own, so what is read below is standard output
    // alone, the part the patterns are matched against.
    tour.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tour.start(QStringLiteral(TOUR_PATH), {QStringLiteral("--id"), account_.userid, QStringLiteral("--password-file"),
                                           password_file, QStringLiteral("--shots"), shots});
    QVERIFY(tour.waitForStarted());
    // Allows the tour four minutes. If it takes longer, the test fails here.
    QVERIFY(tour.waitForFinished(240000));
    const QString out = QString::fromUtf8(tour.readAllStandardOutput());
    // Comes before the checks that print the output when they fail, and its own message leaves the
    // output out, so a leaked password is not repeated in the test log.
    QVERIFY2(out.indexOf(account_.password) < 0, "the password reached the tour's output");
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(tour.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tour.exitCode() == 0, qPrintable(out));

    // Every picture it names exists and shows something: not blank, not one colour.
    QStringList shot_names;
    // The multiline option lets ^ and $ match at each line of the output. The spaces before the
    // colon are part of the pattern, so a change in the tour's layout would find no pictures.
    const QRegularExpression shot(QStringLiteral("^screenshot   : (.+)$"), QRegularExpression::MultilineOption);
    for (auto it = shot.globalMatch(out); it.hasNext();) {
        const QString path = it.next().captured(1);
        // The path must lie in the folder passed with --shots, not in some default place.
        QVERIFY2(path.startsWith(shots), qPrintable(path));
        QImage image(path, "PNG");
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY2(image.width() >= 200 && image.height() >= 100, qPrintable(path));
        QSet<QRgb> colours;
        // Looks at every seventh pixel in both directions and stops at the third colour. Even the
        // smallest picture allowed, 200 by 100, offers 29 by 15 points.
        for (int y = 0; y < image.height() && colours.size() < 3; y += 7) {
            for (int x = 0; x < image.width() && colours.size() < 3; x += 7)
                colours.insert(image.pixel(x, y));
        }
        QVERIFY2(colours.size() >= 3, qPrintable(path));
        shot_names << path.section(QLatin1Char('/'), -1);
    }
    // Names are two digits, a dash and the step, such as 01-login.png. This also catches a tour
    // that names no pictures, for which the loop above would check nothing. The order of the steps
    // is not compared.
    for (const QString& step : {QStringLiteral("login"), QStringLiteral("main-window"), QStringLiteral("compose"),
                                QStringLiteral("paste"), QStringLiteral("recipients")})
        QVERIFY2(!shot_names.filter(QRegularExpression(QStringLiteral("^\\d\\d-") + step + QStringLiteral("\\.png$")))
                      .isEmpty(),
                 qPrintable(step + QStringLiteral(" missing from ") + shot_names.join(QLatin1Char(' '))));

    for (const QString& step : {QStringLiteral("preview"), QStringLiteral("confirm"), QStringLiteral("after-send"),
                                QStringLiteral("history")})
        QVERIFY2(!shot_names.filter(QRegularExpression(QStringLiteral("^\\d\\d-") + step + QStringLiteral("\\.png$")))
                      .isEmpty(),
                 qPrintable(step + QStringLiteral(" missing from ") + shot_names.join(QLatin1Char(' '))));
    QVERIFY(out.contains(QStringLiteral("demo tour    : done")));
    // The service's history page shows the job as its newest row: the typed text, three requested, three sent.
    const QRegularExpression history(QStringLiteral("^history      : .*안녕하세요 \\[이름\\]님.* 3 3 0 "),
                                     QRegularExpression::MultilineOption);
    // The square brackets are escaped in the pattern, so the row must show the placeholder itself,
    // not a recipient's name.
    QVERIFY2(history.match(out).hasMatch(), qPrintable(out));

    // What the service stored is what the tour typed and pasted.
    const QJsonObject job = server_.stored_job(account_);
    // An empty object means that no job could be fetched, and the client's last error tells why.
    QVERIFY2(!job.isEmpty(), qPrintable(server_.last_error()));
    QCOMPARE(job.value(QStringLiteral("title")).toString(), QStringLiteral("12월 적립금 안내"));
    const QJsonArray messages = job.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 3);
    QStringList phones;
    QStringList names;
    // Joins the job's own content with that of each message, so the sentence looked for at the end
    // may be stored in either place.
    QString texts = job.value(QStringLiteral("content")).toString();
    for (const QJsonValue& m : messages) {
        // Hyphens are dropped, so the comparison does not depend on how the service formats
        // numbers.
        phones << m.toObject().value(QStringLiteral("phone")).toString().remove(QLatin1Char('-'));
        names << m.toObject().value(QStringLiteral("name")).toString();
        texts += m.toObject().value(QStringLiteral("content")).toString();
    }
    // Sorted because the order in which the service returns the messages does not matter here. The
    // expected lists below are written in sorted order too.
    phones.sort();
    names.sort();
    QCOMPARE(phones, (QStringList{QStringLiteral("01020000001"), QStringLiteral("01020000002"),
                                  QStringLiteral("01020000003")}));
    QCOMPARE(names, (QStringList{QStringLiteral("김민준"), QStringLiteral("박지호"), QStringLiteral("이서연")}));
    QVERIFY2(texts.contains(QStringLiteral("이번 달 적립금이 도착했습니다.")), qPrintable(texts));
}

TEVANO_TEST_MAIN(TestDemoTour)
#include "test_demo_tour.moc"
