// The update's progress dialog on its own: states and texts, what a cancel does in each phase, and the
// speed and bar texts.
#include "log_capture.h"
#include "test_support.h"

#include "lib/download_progress_dialog.h"
#include "lib/update_check.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Drives a DownloadProgressDialog through its public calls and reads the outcome back from its
// label, bar and button, found by object name. Reports reach the widgets through queued signals,
// so the tests poll or process events before they read a state set by update_progress or
// finish_download, while clicks and keys are checked at once. HeldThread plays the running worker
// where a cancel must meet a download in progress. The show times are shortened once, before the
// first test, and that holds for the whole run.
constexpr qint64 kMiB = 1024 * 1024;
// The Done state and a cancel show this long here, not their real second and half second.
constexpr int kShownMs = 100;

// The object names here and in the two helpers below must match those set in the dialog, since the
// results of findChild are used without a null check.
QString label(DownloadProgressDialog& d)
{
    return d.findChild<QLabel*>(QStringLiteral("download_label"))->text();
}
QProgressBar* bar(DownloadProgressDialog& d)
{
    return d.findChild<QProgressBar*>(QStringLiteral("download_bar"));
}
QPushButton* button(DownloadProgressDialog& d)
{
    return d.findChild<QPushButton*>(QStringLiteral("download_button"));
}

// Within rounding of a gradient's painting.
bool near(const QColor& a, const QColor& b)
{
    // Each channel may be off by 2, so an expected red of 0xe7 (231) accepts 229 to 233. Alpha is
    // not compared.
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

// A worker stand-in that runs until released, so the dialog sees a download in progress.
class HeldThread {
public:
    // The lambda reads release_ through this, so the thread starts only in the constructor body,
    // when both members exist.
    HeldThread()
        : thread_(QThread::create([this] {
              while (!release_.load())
                  QThread::msleep(5);
          }))
    {
        thread_->start();
    }
    // The flag must be set before wait(), otherwise the loop never ends and wait() blocks forever.
    // Waiting is needed because a QThread must not be destroyed while it still runs.
    ~HeldThread()
    {
        release_ = true;
        thread_->wait();
    }
    QThread* get() const { return thread_.get(); }

private:
    // Declared before thread_, so it is constructed first and destroyed last, and outlives the
    // thread that polls it.
    std::atomic<bool> release_{false};
    std::unique_ptr<QThread> thread_;
};

} // namespace

class TestDownloadDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other tests. The real durations are pinned as constants here,
    // because everything after the last line sees only the shortened ones.
    void initTestCase()
    {
        QCOMPARE(DownloadProgressDialog::kDoneShowMs, 1000);
        QCOMPARE(DownloadProgressDialog::kCancelShowMs, 500);
        DownloadProgressDialog::limit_show_times_for_tests(kShownMs);
    }

    void looks_and_start_state()
    {
        DownloadProgressDialog d(QStringLiteral("Tevano 업데이트 v2.1.8"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QStringLiteral("Tevano 업데이트 v2.1.8"));
        QCOMPARE(d.size(), QSize(500, 150));
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(d.windowFlags() &
                  (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Centred on the full screen geometry, not on the area left by a taskbar: on a 1920 x 1080
        // screen this is (710, 465).
        QCOMPARE(d.pos(), QPoint((screen.width() - 500) / 2, (screen.height() - 150) / 2));
        QCOMPARE(label(d), QStringLiteral("테바노 다운로드 0% (0 MB / 0 MB)"));
        QCOMPARE(bar(d)->value(), 0);
        QCOMPARE(bar(d)->minimum(), 0);
        QCOMPARE(bar(d)->maximum(), 100);
        QVERIFY(bar(d)->isTextVisible());
        QCOMPARE(button(d)->text(), QStringLiteral("취 소"));
        QVERIFY(button(d)->isEnabled());
        QVERIFY(button(d)->width() >= 400);
        // The default constructor falls back to a title without a version.
        QCOMPARE(DownloadProgressDialog().windowTitle(), QStringLiteral("Tevano 업데이트"));
    }

    void progress_reports()
    {
        DownloadProgressDialog d;
        d.show();
        // Reports come from the worker thread; they reach the widgets through the queued signals.
        std::unique_ptr<QThread> worker(QThread::create([&d] {
            d.update_progress(3 * kMiB, 0, 1e6f); // no total: nothing changes
        }));
        worker->start();
        worker->wait();
        // wait() blocks this thread without running its event loop, so anything the worker queued
        // is delivered only here. Without these two lines the unchanged label would prove nothing.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(label(d), QStringLiteral("테바노 다운로드 0% (0 MB / 0 MB)"));
        QCOMPARE(bar(d)->value(), 0);

        // 1.5 of 10 MiB is 15%. The remaining 8.5 MiB at 0.5 MiB/s take 17 seconds, hence 00:17 in
        // the label.
        d.update_progress(kMiB + kMiB / 2, 10 * kMiB, float(kMiB) * 0.5f);
        QTRY_COMPARE(bar(d)->value(), 15);
        QCOMPARE(bar(d)->text(), QStringLiteral("15% (1.5 MB / 10.0 MB)"));
        QCOMPARE(label(d), QStringLiteral("테바노 다운로드 - 0.5 MB/s, 남은시간 00:17"));

        // With zero speed no time can be worked out, so the label keeps only its prefix, including
        // the trailing blank.
        d.update_progress(2 * kMiB, 10 * kMiB, 0.0f);
        QTRY_COMPARE(bar(d)->value(), 20);
        QCOMPARE(label(d), QStringLiteral("테바노 다운로드 "));

        // The last report stood at 2 of 10 MiB. Success fills the bar and shows the known total on
        // both sides, without a final progress report.
        d.finish_download(true, QString());
        QTRY_COMPARE(bar(d)->value(), 100);
        QCOMPARE(bar(d)->text(), QStringLiteral("100% (10.0 MB / 10.0 MB)"));
    }

    void speed_text_data()
    {
        // Names and types must match the QFETCH lines of speed_text. Qt Test checks the type of
        // each value against its column, which is why a plain 0 is written as qint64(0).
        QTest::addColumn<qint64>("downloaded");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("expected");
        QTest::addRow("no speed") << qint64(0) << 10 * kMiB << 0.0 << "";
        QTest::addRow("ten seconds left") << kMiB << 11 * kMiB << double(kMiB) << "- 1.0 MB/s, 남은시간 00:10";
        // 10 MiB at 3 MiB/s is 3.33 seconds, shown as 00:03.
        QTest::addRow("seconds rounded down") << qint64(0) << 10 * kMiB << 3.0 * kMiB << "- 3.0 MB/s, 남은시간 00:03";
        QTest::addRow("minutes") << qint64(0) << 100 * kMiB << 0.5 * kMiB << "- 0.5 MB/s, 남은시간 03:20";
        // 1000 MiB at 0.2 MiB/s is 5000 seconds, or 83 minutes and 20 seconds. Minutes run past 59
        // instead of turning into hours.
        QTest::addRow("past an hour") << qint64(0) << 1000 * kMiB << 0.2 * kMiB << "- 0.2 MB/s, 남은시간 83:20";
        QTest::addRow("done") << 5 * kMiB << 5 * kMiB << double(kMiB) << "- 1.0 MB/s, 남은시간 00:00";
    }
    void speed_text()
    {
        QFETCH(qint64, downloaded);
        QFETCH(qint64, total);
        QFETCH(double, speed);
        QFETCH(QString, expected);
        QCOMPARE(download_speed_text(downloaded, total, speed), expected);
    }

    // The dialog is never shown by the test and gets no progress report, so visibility and the
    // full bar come from finish_download alone.
    void done_state_accepts_by_itself()
    {
        DownloadProgressDialog d;
        d.finish_download(true, QString());
        // Hidden when the result arrives: it is shown again.
        QTRY_VERIFY(d.isVisible());
        QCOMPARE(label(d), QStringLiteral("최신 버전을 설치합니다. 설치완료 후 닫기를 눌러주세요."));
        QCOMPARE(bar(d)->value(), 100);
        QCOMPARE(button(d)->text(), QStringLiteral("닫 기"));
        QVERIFY(!button(d)->isEnabled());
        QVERIFY(d.update_launched());
        QTest::keyClick(&d, Qt::Key_Escape); // no way out but the timer
        QVERIFY(d.isVisible());
        // The limit is far above kShownMs to leave room on a slow machine; the poll ends as soon
        // as the dialog hides.
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 3000);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void failed_state_waits_for_the_user_data()
    {
        QTest::addColumn<bool>("by_escape");
        QTest::addRow("button") << false;
        QTest::addRow("Esc") << true;
    }
    // Runs once for each row: the Failed state must stay open by itself, then close at once by the
    // button or by Esc.
    void failed_state_waits_for_the_user()
    {
        QFETCH(bool, by_escape);
        DownloadProgressDialog d;
        d.show();
        d.finish_download(false, QStringLiteral("파일이 너무 작습니다."));
        QTRY_COMPARE(label(d), QStringLiteral("오류 발생: 파일이 너무 작습니다."));
        QCOMPARE(button(d)->text(), QStringLiteral("닫 기"));
        QVERIFY(button(d)->isEnabled());
        // The Done state closes kShownMs after it shows; a timer started later with the same time fires after
        // such a close, so nothing closing until it fires is the proof.
        QSignalSpy closed(&d, &QDialog::finished);
        QTimer later;
        later.setSingleShot(true);
        // A coarse timer may fire some percent early, which would end the watch before a wrongly
        // started close timer had its turn.
        later.setTimerType(Qt::PreciseTimer);
        QSignalSpy fired(&later, &QTimer::timeout);
        later.start(kShownMs);
        // Waiting on the spy runs the event loop, so a close timer in the dialog could really fire
        // during this time.
        QVERIFY(fired.wait(10000));
        QVERIFY2(closed.isEmpty() && d.isVisible(), "the Failed state stays until the user closes it");
        if (by_escape)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            button(d)->click();
        QVERIFY(!d.isVisible());
        QVERIFY(!d.update_launched());
    }

    // Rows name the step that brings the dialog into a state; the empty step leaves it
    // downloading.
    void button_colour_follows_the_state_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QColor>("colour");
        // The cancel button's red runs from #e74c3c at its top edge down to #c0392b.
        QTest::addRow("downloading") << QString() << QColor(0xe7, 0x4c, 0x3c);
        QTest::addRow("cancelling") << "cancel" << QColor(0x7f, 0x8c, 0x8d);
        QTest::addRow("failed") << "fail" << QColor(0x46, 0x46, 0x46);
        QTest::addRow("done") << "done" << QColor(0xc3, 0xc3, 0xc3);
    }
    void button_colour_follows_the_state()
    {
        QFETCH(QString, step);
        QFETCH(QColor, colour);
        DownloadProgressDialog d;
        HeldThread worker;
        // Only the cancel row attaches the worker: without one, a close request just closes the
        // dialog and the cancelling colour would never show.
        if (step == QLatin1String("cancel"))
            d.set_download_thread(worker.get());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        if (step == QLatin1String("cancel"))
            button(d)->click();
        else if (step == QLatin1String("fail"))
            d.finish_download(false, QStringLiteral("파일이 너무 작습니다."));
        else if (step == QLatin1String("done"))
            d.finish_download(true, QString());
        // Samples the middle of the button's top edge, where the gradient still has its first
        // colour. It polls because the result arrives queued and the button must be repainted.
        QTRY_VERIFY2(near(shown_color(button(d), QPoint(button(d)->width() / 2, 0)), colour),
                     qPrintable(shown_color(button(d), QPoint(button(d)->width() / 2, 0)).name()));
    }

    // A cancel is final: the dialog must end as Rejected even when the worker reports success
    // afterwards.
    void cancel_ignores_later_reports()
    {
        LogCapture log;
        DownloadProgressDialog d;
        HeldThread worker;
        d.set_download_thread(worker.get());
        d.show();
        button(d)->click();
        QVERIFY(d.cancelled());
        QCOMPARE(label(d), QStringLiteral("취소 중..."));
        QVERIFY(!button(d)->isEnabled());
        QCOMPARE(log.matching(QStringLiteral("INFO"), QStringLiteral("사용자가 다운로드를 취소했습니다.")).size(), 1);
        // The cancel came first, so the worker is refused permission to start the installer.
        QVERIFY(!d.begin_installer_start());

        d.update_progress(5, 10, 1.0f);
        d.finish_download(true, QString());
        // Delivers whatever the two late reports may have queued, so that the unchanged label
        // shows they were ignored and not merely pending.
        QCoreApplication::processEvents();
        QCOMPARE(label(d), QStringLiteral("취소 중..."));
        QVERIFY(!d.update_launched());
        // The worker is still held at this point and is released only by its destructor, so the
        // dialog closes without waiting for the thread to end.
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 3000);
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    // With no worker attached there is nothing to cancel: the dialog hides at once and cancelled()
    // stays false.
    void close_without_worker_just_closes()
    {
        DownloadProgressDialog d;
        d.show();
        d.close();
        QVERIFY(!d.isVisible());
        QVERIFY(!d.cancelled());
    }

    void cancel_while_the_installer_starts_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("button") << "button";
        QTest::addRow("Esc") << "esc";
        QTest::addRow("title bar close") << "close";
    }
    // Once begin_installer_start has returned true, a cancel by any of the three ways is refused:
    // the dialog stays open, explains why, and neither sets cancelled() nor logs a cancel.
    void cancel_while_the_installer_starts()
    {
        QFETCH(QString, how);
        LogCapture log;
        DownloadProgressDialog d;
        HeldThread worker;
        d.set_download_thread(worker.get());
        d.show();
        // The worker has the whole file and is in the elevation prompt.
        QVERIFY(d.begin_installer_start());
        if (how == QLatin1String("button"))
            button(d)->click();
        else if (how == QLatin1String("esc"))
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            d.close();
        QVERIFY(d.isVisible());
        QVERIFY(!d.cancelled());
        QCOMPARE(label(d), QStringLiteral("설치 프로그램을 시작하는 중이라 취소할 수 없습니다. 잠시만 기다려주세요."));
        QVERIFY(!button(d)->isEnabled());
        QVERIFY(log.matching(QStringLiteral("INFO"), QStringLiteral("취소했습니다")).isEmpty());

        // The start goes through: the dialog ends as after any successful start.
        d.finish_download(true, QString());
        QTRY_COMPARE(label(d), QStringLiteral("최신 버전을 설치합니다. 설치완료 후 닫기를 눌러주세요."));
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 3000);
        QVERIFY(d.update_launched());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // A refused cancel disables the button, so the Failed state must enable it again or the user
    // could not close the dialog with it. That click then closes at once, although the attached
    // worker is still running.
    void declined_elevation_after_a_refused_cancel()
    {
        DownloadProgressDialog d;
        HeldThread worker;
        d.set_download_thread(worker.get());
        d.show();
        QVERIFY(d.begin_installer_start());
        button(d)->click();
        d.finish_download(false, QStringLiteral("사용자가 관리자 권한 요청(UAC)을 취소했습니다."));
        QTRY_COMPARE(label(d), QStringLiteral("오류 발생: 사용자가 관리자 권한 요청(UAC)을 취소했습니다."));
        QVERIFY(button(d)->isEnabled());
        button(d)->click();
        QVERIFY(!d.isVisible());
        QVERIFY(!d.update_launched());
    }
};

TEVANO_TEST_MAIN(TestDownloadDialog)
#include "test_download_dialog.moc"
