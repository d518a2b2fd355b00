// The self-update against the local service: version check, download with its dialog, the checks an
// installer must pass, cancelling, and the installer really starting.
#include "devserver_client.h"
#include "log_capture.h"
#include "test_support.h"

#include "config/cfg.h"
#include "lib/auto_updater.h"
#include "lib/download_progress_dialog.h"
#include "lib/modal.h"
#include "lib/time_limit.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <cerrno>
#include <functional>

namespace {

const QString kVersionPath = QStringLiteral("/flatformconn/version.php");

// An installer stand-in: a shell script that leaves a mark in its working folder (the installer folder),
// padded with a comment to exactly size bytes.
QByteArray installer_script(int size)
{
    // The shell writes its own path into the mark, then meets the closing '#', which turns the
    // padding that follows into a comment.
    QByteArray script = "#!/bin/sh\necho \"$0\" > installer-ran\n#";
    // The head is 37 bytes and the final newline takes one, so size 1024 adds 986 'x': 37 + 986 +
    // 1 = 1024.
    if (size > script.size() + 1)
        script += QByteArray(size - script.size() - 1, 'x');
    script += '\n';
    // Matters for sizes below 38, where head and newline are already too long; the script is then
    // cut and no longer runs as meant.
    return script.left(size);
}

// What the dialog showed over one run.
struct DialogRun {
    QString title;
    QStringList labels;    // each distinct label text, in order
    int highest_bar = 0;   // before the Done state
    QStringList bar_texts; // each distinct bar text
    // The three final_ fields are overwritten by each sample, so after the run they hold what the
    // last tick before closing saw.
    QString final_label;
    QString final_button;
    bool final_button_enabled = false;
    // Stays -1 when no dialog ran, which differs from both Rejected (0) and Accepted (1).
    int result = -1;
};

} // namespace

// A test usually tells the service which version and file to offer, runs run_auto_update() and
// then compares three witnesses: the DialogRun filled by watch(), the captured log and the
// service's request journal. The dialog is reached through modals.answer, so on_tick is the one
// hook a test needs to act as the user.
class TestAutoUpdater : public QObject {
    Q_OBJECT

private:
    DevServerClient server;
    ModalRecorder modals;
    QString work_dir;
    // What the test does to the running dialog, every 10 ms while it is open.
    std::function<void(DownloadProgressDialog&, DialogRun&)> on_tick;
    // Shared between the sampling inside watch() and the assertions after the update returns;
    // init() resets it.
    DialogRun run;

    QString folder() const { return installer_folder(); }
    QString marker() const { return folder() + QStringLiteral("/installer-ran"); }

    // Writes into the folder the service serves from. Tests reuse names such as setup.exe, so each
    // call replaces the content of the one before.
    QString write_installer(const QString& name, const QByteArray& data)
    {
        const QString path = work_dir + QLatin1Char('/') + name;
        write_test_file(path, data);
        return path;
    }

    // An empty file name leaves out --file. The result is whether the admin command succeeded, so
    // tests wrap it in QVERIFY to avoid running against an older setting.
    bool set_update(const QString& latest, const QString& file = QString(), const QStringList& extra = {})
    {
        QStringList args{QStringLiteral("set-update"), QStringLiteral("--latest"), latest};
        if (!file.isEmpty())
            args << QStringLiteral("--file") << file;
        return server.admin(args + extra);
    }

    // Hidden files are listed too, so a partial download under a dot name would show up. The order
    // is fixed by name for direct comparison, and a folder that does not exist gives an empty
    // list.
    QStringList files_in_folder() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // The lookup goes by object name, so this and the two other lookups depend on the names the
    // dialog gives its widgets. Renaming one there makes findChild return null, which the callers
    // here dereference.
    static QPushButton* button(DownloadProgressDialog& d)
    {
        return d.findChild<QPushButton*>(QStringLiteral("download_button"));
    }
    static QString label(DownloadProgressDialog& d)
    {
        return d.findChild<QLabel*>(QStringLiteral("download_label"))->text();
    }

    // Runs the dialog for real, watching what it shows; ticks stop once it closes.
    int watch(QDialog& dialog)
    {
        // The cast is unchecked: a test whose run opens another kind of dialog must not leave it
        // to this handler.
        auto& d = static_cast<DownloadProgressDialog&>(dialog);
        run.title = d.windowTitle();
        QTimer timer;
        timer.setInterval(10);
        // One sample records label, bar and button together. Texts are added only when they differ
        // from the last one, so the lists show the order of changes and not the number of ticks.
        const auto sample = [this, &d] {
            const QString text = label(d);
            if (run.labels.isEmpty() || run.labels.last() != text)
                run.labels << text;
            auto* bar = d.findChild<QProgressBar*>(QStringLiteral("download_bar"));
            // Once the label announces the installation, the bar no longer counts. That keeps
            // highest_bar a measure of the download itself, which the case without Content-Length
            // needs to be 0.
            if (!text.startsWith(QStringLiteral("최신 버전을")))
                run.highest_bar = qMax(run.highest_bar, bar->value());
            if (run.bar_texts.isEmpty() || run.bar_texts.last() != bar->text())
                run.bar_texts << bar->text();
            run.final_label = text;
            run.final_button = button(d)->text();
            run.final_button_enabled = button(d)->isEnabled();
            // Comes after the recording, because the hook may click or close the dialog and so
            // change the very state being sampled.
            if (on_tick)
                on_tick(d, run);
        };
        connect(&timer, &QTimer::timeout, &d, sample);
        // Samples as soon as exec() starts its event loop, before the first 10 ms tick.
        // update_installs() relies on it to find the 0% text as the first label.
        QTimer::singleShot(0, &d, sample);
        timer.start();
        // Blocks in a nested event loop, where the timer above fires; the dialog's own close or a
        // click from on_tick ends it.
        run.result = d.exec();
        return run.result;
    }

    // Presses "닫 기" once the Failed state shows, as a user reading the error would.
    static void close_when_failed(DownloadProgressDialog& d, DialogRun&)
    {
        // Tests for the enabled button as well as the text, so that the click waits until the
        // dialog can really be dismissed.
        if (label(d).startsWith(QStringLiteral("오류 발생: ")) && button(d)->isEnabled())
            button(d)->click();
    }

    // Counts requests for installer files since mark. The version check is in the same journal but
    // has another path, so 0 means that the client asked for no file.
    int download_requests(qint64 mark) const
    {
        int n = 0;
        for (const QJsonObject& entry : server.journal_since(mark)) {
            if (entry.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/download/")))
                ++n;
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so a missing service is reported
        // once, with its reason, instead of as many unrelated faults.
        QVERIFY2(server.available(), qPrintable(server.missing()));
        // The dialog's own second of "설치합니다" is not what these tests are about.
        DownloadProgressDialog::limit_show_times_for_tests(200);
        // Inside this process's own folder: other runs of this test (other worktrees too) serve their own files.
        work_dir = QDir::cleanPath(qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/served"));
        QVERIFY(QDir().mkpath(work_dir));
        // Set once for the whole suite: watch() looks up on_tick at each tick, so a test changes
        // the user's behaviour by assigning on_tick alone.
        modals.answer = [this](QDialog& dialog) { return watch(dialog); };
    }

    // Removing the installer folder means that a mark or a leftover file found later comes from
    // the test itself. The recorded dialogs are cleared for the tests that demand that none was
    // shown.
    void init()
    {
        run = DialogRun();
        on_tick = nullptr;
        modals.shown.clear();
        QDir(folder()).removeRecursively();
    }

    // Qt Test calls this after a failed test too. Lifting the fault and offering the current
    // version again keeps one test's setting from steering the next.
    void cleanup()
    {
        server.clear_faults(kVersionPath);
        set_update(APP_VERSION);
    }

    void no_update_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addRow("equal") << APP_VERSION;
        QTest::addRow("equal with a trailing zero") << "2.1.7.6.0";
        QTest::addRow("older") << "2.1.7";
        QTest::addRow("pre-release of this one") << "2.1.7.6rc1";
    }
    void no_update()
    {
        QFETCH(QString, latest);
        // A downloadable file is offered all the same, so a wrong comparison would show up as a
        // dialog and a download request.
        QVERIFY(set_update(latest, write_installer(QStringLiteral("unused.exe"), installer_script(4096))));
        LogCapture log;
        // Taken after set_update() and before the run, so the journal entries read below belong to
        // this one check.
        const qint64 mark = server.journal_mark();
        QVERIFY(!run_auto_update());
        QVERIFY2(!log.matching(QStringLiteral("INFO"), QStringLiteral("최신 버전입니다.")).isEmpty(),
                 qPrintable(log.all()));
        QVERIFY(modals.shown.isEmpty());
        QCOMPARE(download_requests(mark), 0);

        // What went out is the Part's request, on the service's own agent.
        const QVector<QJsonObject> asked = server.requests(kVersionPath, mark);
        // Exactly one request: neither a missing check nor a repeated one passes.
        QCOMPARE(asked.size(), 1);
        const QJsonObject form = asked.first().value(QStringLiteral("form")).toObject();
        QCOMPARE(form.value(QStringLiteral("mode")).toString(), QStringLiteral("version"));
        QCOMPARE(form.value(QStringLiteral("site")).toString(), QStringLiteral("2"));
        QCOMPARE(asked.first().value(QStringLiteral("user_agent")).toString(), USER_AGENT);
    }

    void update_installs_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("with_length");
        QTest::addRow("2.1.7.10, numeric segment") << "2.1.7.10" << 200000 << true;
        QTest::addRow("2.1.8 without Content-Length") << "2.1.8" << 200000 << false;
        // The other side of this limit is the 1023-byte row of refused_download().
        QTest::addRow("1024 bytes, the smallest accepted") << "2.1.8" << 1024 << true;
    }
    void update_installs()
    {
        QFETCH(QString, latest);
        QFETCH(int, size);
        QFETCH(bool, with_length);
        const QByteArray script = installer_script(size);
        // Spreads 200000 bytes, about 25 chunks of 8 KB, over roughly half a second, so that
        // progress reports spaced 0.1 s apart have time to show.
        QStringList extra{QStringLiteral("--chunk-delay-ms"), QStringLiteral("20")};
        if (!with_length)
            extra << QStringLiteral("--no-length");
        QVERIFY(set_update(latest, write_installer(QStringLiteral("setup.exe"), script), extra));
        LogCapture log;
        const qint64 mark = server.journal_mark();
        // An unexpected failure would otherwise leave the dialog open waiting for a press; this
        // way the run returns and the test reports the error text.
        on_tick = close_when_failed;

        QVERIFY2(run_auto_update(), qPrintable(run.final_label + QLatin1Char('\n') + log.all()));

        // The file is named after the offered version, not after setup.exe as the service calls
        // it.
        const QString installer = folder() + QStringLiteral("/tevano_") + latest + QStringLiteral(".exe");
        QCOMPARE(run.title, QStringLiteral("Tevano 업데이트 v") + latest);
        QCOMPARE(run.labels.first(), QStringLiteral("테바노 다운로드 0% (0 MB / 0 MB)"));
        QCOMPARE(run.final_label, QStringLiteral("최신 버전을 설치합니다. 설치완료 후 닫기를 눌러주세요."));
        QCOMPARE(run.final_button, QStringLiteral("닫 기"));
        // The button is still disabled in the last sample, so the Accepted result below came from
        // the dialog closing itself and not from a press.
        QVERIFY(!run.final_button_enabled);
        QCOMPARE(run.result, int(QDialog::Accepted));
        // The 1024-byte file is left out, since it can arrive whole before a progress report is
        // shown.
        if (with_length && size > 100000) {
            QVERIFY2(run.highest_bar > 0, qPrintable(run.bar_texts.join(QLatin1Char('|'))));
            // 200000 bytes round to 0.2 MB, so a text such as "50% (0.1 MB / 0.2 MB)" matches. One
            // match is enough, as the sampling may miss single steps.
            bool shown = false;
            for (const QString& text : run.bar_texts)
                shown =
                    shown ||
                    QRegularExpression(QStringLiteral("^\\d+% \\(0\\.\\d MB / 0\\.2 MB\\)$")).match(text).hasMatch();
            QVERIFY2(shown, qPrintable(run.bar_texts.join(QLatin1Char('|'))));
        } else if (!with_length) {
            // Without a total there is no share to compute, so the bar must stay at 0 through the
            // whole download.
            QCOMPARE(run.highest_bar, 0);
        }

        QFile file(installer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), script);
        // The installer runs as a process of its own, and the update returns without waiting for
        // it, so the mark has to be awaited.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker()), 10000);

        QVERIFY(!log.matching(QStringLiteral("INFO"),
                              QStringLiteral("업데이트 필요: ") + APP_VERSION + QStringLiteral(" → ") + latest)
                     .isEmpty());
        QVERIFY(!log.matching(QStringLiteral("INFO"), QStringLiteral("다운로드 완료: ") + installer).isEmpty());
        QVERIFY(!log.matching(QStringLiteral("INFO"), QStringLiteral("설치 프로그램 실행됨 (완전 독립 프로세스)"))
                     .isEmpty());
        // The logged size is the announced one, with English digit grouping: 200,000 for the first
        // row, and 0 where the service sent no Content-Length.
        QVERIFY(!log.matching(QStringLiteral("INFO"),
                              QStringLiteral("파일 크기: ") +
                                  (with_length ? QLocale(QLocale::English).toString(size) : QStringLiteral("0")) +
                                  QStringLiteral(" bytes"))
                     .isEmpty());

        // The journal also holds the version request, which goes out under another agent, so
        // entries are filtered by path before method and agent are compared.
        int downloads = 0;
        for (const QJsonObject& entry : server.journal_since(mark)) {
            if (!entry.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/download/")))
                continue;
            ++downloads;
            QCOMPARE(entry.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
            QCOMPARE(entry.value(QStringLiteral("user_agent")).toString(), QStringLiteral("Tevano-AutoUpdater/1.0"));
        }
        QCOMPARE(downloads, 1);
    }

    // However fast the chunks come, the dialog hears at most one report per 0.1 s: 2 MB in 8 KB chunks about
    // 1 ms apart would be some 250 reports.
    void progress_reports_are_spaced()
    {
        const QByteArray script = installer_script(2 << 20);
        QVERIFY(set_update(QStringLiteral("2.1.8"), write_installer(QStringLiteral("setup.exe"), script),
                           {QStringLiteral("--chunk-delay-ms"), QStringLiteral("1")}));
        const QString url = server.home_url() + QStringLiteral("/download/setup.exe");
        // Serves just as the source of the progress signal; it is never executed, and the download
        // is called directly.
        DownloadProgressDialog dialog;
        QElapsedTimer clock;
        QList<qint64> report_ms;
        // The direct connection runs the lambda at the moment of the emit, in the emitting thread.
        // A queued one would stamp the time of delivery and hide how closely the reports were
        // sent.
        connect(
            &dialog, &DownloadProgressDialog::progress_updated, this,
            [&](qint64, qint64, float) { report_ms << clock.elapsed(); }, Qt::DirectConnection);
        clock.start();

        QVERIFY(download_new_version_gui(url, folder() + QStringLiteral("/tevano_2.1.8.exe"), &dialog));

        // Without this check an empty list would pass the loop below, which has nothing to compare
        // for fewer than two reports.
        QVERIFY2(!report_ms.isEmpty(), "no progress reported");
        // The limit is 90 ms and not 100, leaving room for elapsed() counting whole milliseconds
        // and for small timing differences.
        for (int i = 1; i < report_ms.size(); ++i)
            QVERIFY2(report_ms[i] - report_ms[i - 1] >= 90,
                     qPrintable(QString::number(report_ms[i] - report_ms[i - 1])));
    }

    void old_installers_are_deleted()
    {
        QVERIFY(QDir().mkpath(folder()));
        write_test_file(folder() + QStringLiteral("/tevano_2.1.5.exe"), "old");
        write_test_file(folder() + QStringLiteral("/tevano_2.1.7.exe"), "older");
        // Has the very name the new download gets. The content comparison at the end shows that
        // the stale bytes were replaced and not taken for a finished download.
        write_test_file(folder() + QStringLiteral("/tevano_2.1.8.exe"), "same version, stale");
        // Must survive: the cleaning is for installers, not for whatever else lies in the folder.
        write_test_file(folder() + QStringLiteral("/notes.txt"), "not an installer");
        const QByteArray script = installer_script(5000);
        QVERIFY(set_update(QStringLiteral("2.1.8"), write_installer(QStringLiteral("setup.exe"), script)));
        LogCapture log;
        on_tick = close_when_failed;

        QVERIFY2(run_auto_update(), qPrintable(run.final_label + QLatin1Char('\n') + log.all()));

        for (const char* old : {"tevano_2.1.5.exe", "tevano_2.1.7.exe"}) {
            const QString path = folder() + QLatin1Char('/') + QLatin1String(old);
            QVERIFY2(!log.matching(QStringLiteral("INFO"), QStringLiteral("기존 설치파일 삭제: ") + path).isEmpty(),
                     qPrintable(log.all()));
        }
        // Awaited before the listing, because installer-ran is one of the three names expected
        // there.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker()), 10000);
        QCOMPARE(files_in_folder(), (QStringList{"installer-ran", "notes.txt", "tevano_2.1.8.exe"}));
        QFile file(folder() + QStringLiteral("/tevano_2.1.8.exe"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), script);
    }

    // The reason column holds the start of the message; the test compares with startsWith because
    // some messages go on with details such as the refused address.
    void refused_download_data()
    {
        QTest::addColumn<QString>("extra_kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("reason");
        QTest::addRow("1023 bytes") << "" << 1023 << "파일이 너무 작습니다.";
        QTest::addRow("wrong SHA-256") << "sha256" << 5000 << "받은 설치 파일이 서버가 알린 SHA-256 값과 다릅니다.";
        QTest::addRow("cut short of its Content-Length") << "cut" << 60000 << "다운로드가 중간에 끊겼습니다";
        QTest::addRow("http URL") << "http" << 5000 << "암호화되지 않은 주소의 설치 파일은 받지 않습니다: ";
        QTest::addRow("another host") << "host" << 5000 << "서비스 서버가 아닌 곳의 설치 파일은 받지 않습니다: ";
        QTest::addRow("another port") << "port" << 5000 << "서비스 서버가 아닌 곳의 설치 파일은 받지 않습니다: ";
        QTest::addRow("missing on the server") << "404" << 5000 << "HTTP 오류 404";
    }
    void refused_download()
    {
        QFETCH(QString, extra_kind);
        QFETCH(int, size);
        QFETCH(QString, reason);
        const QByteArray script = installer_script(size);
        const QString file = write_installer(QStringLiteral("setup.exe"), script);
        const QUrl home(server.home_url());
        // The options bend one property of an otherwise good offer. For sha256 the digest is well
        // formed but taken from the script plus one 'x'; for cut 20000 of the 60000 bytes are
        // sent; for port the address is right except for a port one higher.
        QStringList extra;
        if (extra_kind == QLatin1String("sha256"))
            extra << QStringLiteral("--sha256")
                  << QString::fromLatin1(QCryptographicHash::hash(script + "x", QCryptographicHash::Sha256).toHex());
        else if (extra_kind == QLatin1String("cut"))
            extra << QStringLiteral("--cut-after") << QStringLiteral("20000");
        else if (extra_kind == QLatin1String("http"))
            extra << QStringLiteral("--url")
                  << QStringLiteral("http://%1:%2/download/setup.exe").arg(home.host()).arg(home.port());
        else if (extra_kind == QLatin1String("host"))
            // The service's certificate names localhost too: only the client's own check refuses it.
            extra << QStringLiteral("--url")
                  << QStringLiteral("https://localhost:%1/download/setup.exe").arg(home.port());
        else if (extra_kind == QLatin1String("port"))
            extra << QStringLiteral("--url")
                  << QStringLiteral("https://%1:%2/download/setup.exe").arg(home.host()).arg(home.port() + 1);
        // A file the service does not have: its download answers 404. The reply still names a digest, which
        // the service cannot take from a missing file.
        const bool absent = extra_kind == QLatin1String("404");
        if (absent)
            extra << QStringLiteral("--sha256")
                  << QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex());
        // The absent case names a path that was not written, while setup.exe still exists beside
        // it.
        QVERIFY(set_update(QStringLiteral("2.1.8"), absent ? work_dir + QStringLiteral("/absent.exe") : file, extra));
        LogCapture log;
        const qint64 mark = server.journal_mark();
        on_tick = close_when_failed;

        QVERIFY(!run_auto_update());

        QVERIFY2(run.final_label.startsWith(QStringLiteral("오류 발생: ") + reason), qPrintable(run.final_label));
        QCOMPARE(run.final_button, QStringLiteral("닫 기"));
        // A refused download must leave nothing behind, be it a partial file or a complete one
        // that failed its check.
        QCOMPARE(files_in_folder(), QStringList());
        QVERIFY(!QFile::exists(marker()));
        // These three are decided from the address alone, so the refusal has to come before a
        // request is sent; the other cases need an answer from the service first.
        const bool refused_early = extra_kind == QLatin1String("http") || extra_kind == QLatin1String("host") ||
                                   extra_kind == QLatin1String("port");
        if (refused_early)
            QCOMPARE(download_requests(mark), 0);
        // A file that is too small has its own log line with the byte count, whereas the other
        // reasons are logged behind the general failure text. Both ways end in the common line
        // checked last.
        if (size == 1023)
            QVERIFY(
                !log.matching(QStringLiteral("ERROR"), QStringLiteral("파일이 너무 작습니다: 1023 bytes")).isEmpty());
        else
            QVERIFY2(!log.matching(QStringLiteral("ERROR"), QStringLiteral("다운로드 실패: ") + reason).isEmpty(),
                     qPrintable(log.all()));
        QVERIFY(!log.matching(QStringLiteral("ERROR"), QStringLiteral("다운로드에 실패했습니다.")).isEmpty());
    }

    void installer_that_does_not_start_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("code");
        // The file itself exists, yet the system answers ENOENT, because the program named after
        // "#!" is what it cannot find.
        QTest::addRow("its interpreter is missing") << QByteArray("#!/nonexistent/tevano-setup\n") << int(ENOENT);
        // Neither a "#!" line nor an executable format, so the system refuses it with ENOEXEC.
        QTest::addRow("not a program") << QByteArray("setup data\n") << int(ENOEXEC);
    }
    // Whole and verified, but the system will not run it: it goes like every other failed download.
    void installer_that_does_not_start()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, code);
        // Filled up to 5000 bytes, well over the 1024-byte minimum, so that the size check passes
        // and the start is the step that fails.
        const QByteArray data = head + QByteArray(5000 - head.size(), 'x');
        QVERIFY(set_update(QStringLiteral("2.1.8"), write_installer(QStringLiteral("setup.exe"), data)));
        LogCapture log;
        on_tick = close_when_failed;

        QVERIFY(!run_auto_update());

        // The system's error number goes into the message unchanged; on Linux the two rows end in
        // 2 and 8. The dialog and the log must carry the same text.
        const QString failure = QStringLiteral("설치 프로그램 실행 실패 (오류 코드: %1)").arg(code);
        QCOMPARE(run.final_label, QStringLiteral("오류 발생: ") + failure);
        QCOMPARE(run.result, int(QDialog::Rejected));
        QVERIFY2(
            !log.matching(QStringLiteral("ERROR"), QStringLiteral("설치 프로그램 실행 실패: ") + failure).isEmpty(),
            qPrintable(log.all()));
        // The file passed its checks, but it is removed all the same once it could not be started.
        QCOMPARE(files_in_folder(), QStringList());
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("button") << "button";
        QTest::addRow("Esc") << "esc";
        QTest::addRow("title bar close") << "close";
    }
    void cancel()
    {
        QFETCH(QString, how);
        // Slow enough that the cancel lands mid-download: 2 MB in 8 KB chunks 20 ms apart.
        QVERIFY(set_update(QStringLiteral("2.1.8"),
                           write_installer(QStringLiteral("big.exe"), installer_script(2 << 20)),
                           {QStringLiteral("--chunk-delay-ms"), QStringLiteral("20")}));
        LogCapture log;
        bool pressed = false;
        // The hook refers to local variables of this test; init() drops it before the next test
        // can open a dialog.
        on_tick = [&](DownloadProgressDialog& d, DialogRun& r) {
            // A bar above 0 proves that data has arrived, so the cancel hits a running download.
            // The pressed flag keeps later ticks from cancelling again while the dialog is still
            // closing.
            if (pressed || r.highest_bar < 1)
                return;
            pressed = true;
            if (how == QLatin1String("button"))
                button(d)->click();
            else if (how == QLatin1String("esc"))
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
        };

        QVERIFY(!run_auto_update());

        // A download that failed for another reason would also return false, so the test makes
        // sure that the cancel was really sent.
        QVERIFY(pressed);
        QCOMPARE(run.result, int(QDialog::Rejected));
        if (how != QLatin1String("close")) // the title bar's close does not wait to show it
            QVERIFY2(run.labels.contains(QStringLiteral("취소 중...")), qPrintable(run.labels.join(QLatin1Char('|'))));
        QVERIFY(!log.matching(QStringLiteral("INFO"), QStringLiteral("사용자가 다운로드를 취소했습니다.")).isEmpty());
        // Closing by the title bar can return before the download has noticed the cancel, so its
        // log line is awaited. The next line is read without waiting and therefore must have been
        // logged by then.
        QTRY_VERIFY2(!log.matching(QStringLiteral("INFO"), QStringLiteral("다운로드가 취소되었습니다.")).isEmpty(),
                     qPrintable(log.all()));
        QVERIFY(!log.matching(QStringLiteral("INFO"), QStringLiteral("다운로드가 사용자에 의해 취소되었습니다."))
                     .isEmpty());
        // Looked at after the awaited log line, since before it the download might still hold its
        // partial file.
        QCOMPARE(files_in_folder(), QStringList());
        QVERIFY(log.matching(QStringLiteral("INFO"), QStringLiteral("설치 프로그램 실행됨")).isEmpty());
    }

    void unusable_version_reply_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("expected");
        QTest::addRow("not JSON") << "2.1.8"
                                  << "notjson"
                                  << ""
                                  << "버전 정보가 JSON이 아닙니다";
        QTest::addRow("HTTP 500") << "2.1.8"
                                  << "http500"
                                  << ""
                                  << "버전 정보 요청이 HTTP 500 로 끝났습니다";
        QTest::addRow("invalid version") << "latest"
                                         << ""
                                         << ""
                                         << "버전 형식이 올바르지 않습니다: latest";
        // The version becomes part of the installer's file name, so a text with path parts must be
        // refused before a path is built from it.
        QTest::addRow("a path for a version") << "../../x"
                                              << ""
                                              << ""
                                              << "버전 형식이 올바르지 않습니다";
        QTest::addRow("unreadable SHA-256") << "2.1.8"
                                            << ""
                                            << "zz"
                                            << "설치 파일의 SHA-256 값이 올바르지 않습니다";
        // This platform has no signature check: the digest is all that vouches for the download.
        QTest::addRow("no SHA-256 without a signature check") << "2.1.8"
                                                              << ""
                                                              << "none"
                                                              << "버전 정보에 설치 파일의 SHA-256 값이 없습니다";
    }
    // Each row makes the check fail before there is anything to download: the update returns false
    // with an error in the log, and the user sees no dialog.
    void unusable_version_reply()
    {
        QFETCH(QString, latest);
        QFETCH(QString, fault);
        QFETCH(QString, extra);
        QFETCH(QString, expected);
        QStringList args;
        if (!extra.isEmpty())
            args << QStringLiteral("--sha256") << extra;
        QVERIFY(set_update(latest, write_installer(QStringLiteral("setup.exe"), installer_script(5000)), args));
        if (!fault.isEmpty())
            QVERIFY(server.set_fault(kVersionPath, fault));
        LogCapture log;
        const qint64 mark = server.journal_mark();

        QVERIFY(!run_auto_update());

        QVERIFY2(!log.matching(QStringLiteral("ERROR"), QStringLiteral("자동 업데이트 실패: ") + expected).isEmpty(),
                 qPrintable(log.all()));
        QVERIFY(!log.matching(QStringLiteral("ERROR"), QStringLiteral("상세 오류:")).isEmpty());
        QVERIFY(modals.shown.isEmpty());
        QCOMPARE(download_requests(mark), 0);
        // Either the folder was not created or it holds nothing; both are fine, as the failure
        // comes before the download.
        QVERIFY(!QDir(folder()).exists() || files_in_folder().isEmpty());
    }

    // The check's own limit, untouched; the suite shortens every limit (TEVANO_TEST_TIME_LIMIT_MS) so the
    // silence ends in seconds.
    void version_reply_that_never_comes()
    {
        // Pins the real limit at ten seconds, because the rest of the test runs with the shortened
        // value and would not notice a change.
        QCOMPARE(VERSION_CHECK_TIMEOUT_MS, 10 * 1000);
        const int limit = effective_time_limit_ms(VERSION_CHECK_TIMEOUT_MS);
        // The service holds the reply past the check's limit and would then name a newer version.
        QVERIFY(
            set_update(QStringLiteral("2.1.8"), write_installer(QStringLiteral("setup.exe"), installer_script(5000))));
        // The reply is due five seconds after the limit. A client that waited for it would learn
        // of 2.1.8 and open the dialog, which the checks below would catch.
        QVERIFY(server.set_fault(kVersionPath, QStringLiteral("delay"), QString(), limit + 5000));
        LogCapture log;

        QVERIFY(!run_auto_update());

        // The message gives whole seconds, so a limit of 3000 ms is looked for as "(3초". The text
        // breaks off there because the match needs no more of the line.
        QVERIFY2(!log.matching(QStringLiteral("ERROR"),
                               QStringLiteral("http_post_taranfer 오류 : 시간 초과 (%1초").arg(limit / 1000))
                      .isEmpty(),
                 qPrintable(log.all()));
        QVERIFY(
            !log.matching(QStringLiteral("ERROR"), QStringLiteral("자동 업데이트 실패: 버전 정보를 받지 못했습니다"))
                 .isEmpty());
        QVERIFY(modals.shown.isEmpty());
    }

    // The whole program: start-up step 8 before the login window.
    void start_up_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::addRow("a version reply that never comes: the login window opens") << "hang";
        QTest::addRow("a version reply that trickles: the login window opens at the limit") << "trickle";
        QTest::addRow("a newer version: the installer starts and the client ends") << "update";
    }
    // Starts the real client as a separate process, so there is no dialog to watch and no captured
    // log; the client's log file, its exit and the installer's mark are the evidence.
    void start_up()
    {
        QFETCH(QString, case_name);
        const bool hang = case_name == QLatin1String("hang");
        const bool trickle = case_name == QLatin1String("trickle");
        QVERIFY(
            set_update(QStringLiteral("2.1.8"), write_installer(QStringLiteral("setup.exe"), installer_script(8000))));
        // A client that is to give up on the check does so at a second of its own; one that is to update keeps
        // the suite's limit.
        const int limit = hang || trickle ? 1000 : effective_time_limit_ms(VERSION_CHECK_TIMEOUT_MS);
        if (hang)
            QVERIFY(server.set_fault(kVersionPath, QStringLiteral("delay"), QString(), limit + 5000));
        // A byte every quarter second, never a silence as long as the limit, and the whole reply only much later.
        if (trickle)
            QVERIFY(server.set_fault(kVersionPath, QStringLiteral("trickle"), QString(), 250));

        // A Korean user name in every per-user path, as on many of the users' machines.
        QTemporaryDir temp;
        const QString home = temp.path() + QStringLiteral("/사용자 김철수");
        QVERIFY(QDir().mkpath(home));
        // Starts from the suite's own environment, so the client inherits its other settings; the
        // per-user folders are then turned to the temporary home, away from the real user's files.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOCALAPPDATA"), home);
        env.insert(QStringLiteral("TMPDIR"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        // The client's limits are shortened as the suite's are (TEVANO_TEST_TIME_LIMIT_MS); the check's own
        // limit is checked in-process above.
        env.insert(QStringLiteral("TEVANO_TEST_TIME_LIMIT_MS"), QString::number(limit));
        QProcess client;
        client.setProcessEnvironment(env);
        // Expects the client's binary in the same folder as the test's.
        client.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/tevano"));
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start();
        QVERIFY(client.waitForStarted());
        const QString log_file = home + QStringLiteral("/Tevano/logs/app.log");
        // Reads the file afresh at each call and returns an empty text while it does not exist, so
        // it can be polled from the moment the client starts.
        const auto log_text = [&] {
            QFile f(log_file);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };

        if (hang || trickle) {
            // The start text is logged after the check has been given up, so once it appears the
            // two error lines must already be there and are read without waiting.
            QTRY_VERIFY_WITH_TIMEOUT(log_text().contains(QStringLiteral("테바노 시작")), 60000);
            QVERIFY(log_text().contains(QStringLiteral("자동 업데이트 실패: 버전 정보를 받지 못했습니다")));
            QVERIFY2(log_text().contains(QStringLiteral("http_post_taranfer 오류 : 시간 초과 (%1초").arg(limit / 1000)),
                     qPrintable(log_text()));
            // Still running after the failed check: giving up on the update must not end the
            // program.
            QCOMPARE(client.state(), QProcess::Running);
            // The client would run on with its window open, so it is ended by force and waited for
            // before its temporary home is removed.
            client.kill();
            client.waitForFinished();
        } else {
            // Nobody presses a button here: the client has to download, start the installer and
            // leave with code 0 by itself.
            QVERIFY(client.waitForFinished(60000));
            QCOMPARE(client.exitStatus(), QProcess::NormalExit);
            QCOMPARE(client.exitCode(), 0);
            const QString text = log_text();
            QVERIFY2(text.contains(QStringLiteral("업데이트 설치 프로그램을 실행하여 현재 프로그램을 종료합니다.")),
                     qPrintable(text));
            // The start text would mean that the client went on to its normal start although an
            // installer was already running.
            QVERIFY(!text.contains(QStringLiteral("테바노 시작")));
            // The installer outlives the client that started it, so the mark may come after the
            // client's exit. The folder is spelled with a small t here and with a capital in the
            // log path; on a case-sensitive file system these are two folders.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home + QStringLiteral("/tevano/tempdata/installer-ran")), 10000);
        }
    }
};

TEVANO_TEST_MAIN(TestAutoUpdater)
#include "test_auto_updater.moc"
