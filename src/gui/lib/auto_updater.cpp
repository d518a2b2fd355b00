/*
 * Keeps the program up to date: run_auto_update asks the service for its latest version, compares
 * it with the running one and, if it is newer, opens a modal progress dialog while a worker thread
 * does the rest. The worker downloads the installer, checks its signature and starts it, in that
 * order, and stops at the first step that fails. The dialog is what both threads share: it carries
 * the cancel request to the worker and progress and the outcome back. Failures are logged and end
 * in false, so that start-up can go on with the present version.
 */
#include "lib/auto_updater.h"

#include "config/cfg.h"
#include "config/logger.h"
#include "lib/download_progress_dialog.h"
#include "lib/func.h"
#include "lib/http_session.h"
#include "lib/modal.h"
#include "lib/pep440.h"
#include "lib/update_check.h"
#include "platform/installer.h"
#include "platform/platform_qt.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <exception>
#include <memory>

namespace {

// The check runs before any window: a service that accepts and never answers must not hold start-up.
constexpr int kVersionTimeoutMs = 10 * 1000;
constexpr int kDownloadTimeoutMs = 60 * 1000;
// Bytes written, hashed and counted in one step; a cancel is noticed between two steps.
constexpr int kChunk = 8192;
// Anything shorter is refused as an installer, even when the transfer itself succeeded.
constexpr qint64 kSmallestInstaller = 1024;
constexpr qint64 kMiB = 1048576;
// Least time between two progress reports to the dialog.
constexpr qint64 kProgressIntervalMs = 100;
// How long run_auto_update waits for the worker once the dialog has closed.
constexpr unsigned long kWorkerWaitMs = 3000;

// Returns false in every case, so a caller can log the failure and leave in one statement.
bool update_failed(const QString& text, const QString& detail)
{
    log_error(QStringLiteral("자동 업데이트 실패: ") + text);
    log_error(QStringLiteral("상세 오류:\n") + detail);
    return false;
}

// A file that does not exist is no error, and one that cannot be removed costs a warning only, so
// cleaning up never hides the failure that led to it.
void discard_file(const QString& path, const QString& warning_prefix)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        log_warning(warning_prefix + file.errorString());
}

// One file that cannot be deleted is logged and the loop goes on. Hidden and system files are
// listed too, as the default filter would pass over them.
void remove_old_installers(const QString& folder)
{
    const QFileInfoList old =
        QDir(folder).entryInfoList({QStringLiteral("tevano_*.exe")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : old) {
        QFile file(info.absoluteFilePath());
        if (file.remove())
            log_info(QStringLiteral("기존 설치파일 삭제: ") + info.absoluteFilePath());
        else
            log_warning(QStringLiteral("기존 설치파일 삭제 실패: ") + info.absoluteFilePath() + QStringLiteral(" / ") +
                        file.errorString());
    }
}

// The worker thread's whole job; it reports to the dialog only through its signals.
void run_update_worker(DownloadProgressDialog* dialog, const VersionReply& info, const QString& path)
{
    try {
        const bool downloaded = download_new_version_gui(info.download_url, path, dialog, info.sha256);
        if (downloaded && !dialog->cancelled()) {
            QString why;
            if (!verify_installer(path, &why)) {
                log_error(QStringLiteral("설치 파일 검증 실패: ") + why);
                discard_file(path, QStringLiteral("검증 실패 후 설치 파일 삭제 실패: "));
                dialog->finish_download(false, why);
                return;
            }
            // Asked only after the signature check has passed. When the dialog refuses, nothing is
            // started and control falls to the cancel test below, which removes the file.
            if (dialog->begin_installer_start()) {
                log_info(QStringLiteral("다운로드 완료: ") + path);
                QString error;
                if (launch_installer_detached(path, &error)) {
                    log_info(QStringLiteral("설치 프로그램 실행됨 (완전 독립 프로세스)"));
                    dialog->finish_download(true, QString());
                } else {
                    log_error(QStringLiteral("설치 프로그램 실행 실패: ") + error);
                    dialog->finish_download(false, error);
                }
                return;
            }
        }
        if (dialog->cancelled()) {
            // A cancel that came after the last byte still leaves no installer behind.
            discard_file(path, QStringLiteral("취소 후 임시 파일 삭제 실패: "));
            log_info(QStringLiteral("다운로드가 취소되었습니다."));
        } else {
            // A download that failed has already told the dialog through finish_download, so a log
            // line is enough here.
            log_error(QStringLiteral("다운로드에 실패했습니다."));
        }
    } catch (const std::exception& e) {
        // An exception that left the thread's function would end the whole process, so it becomes
        // a failed download in the dialog.
        const QString text = QString::fromUtf8(e.what());
        log_error(QStringLiteral("다운로드 중 오류: ") + text);
        dialog->finish_download(false, text);
    }
}

} // namespace

// Uses the home directory when the platform names no data root. A root of "D:/data" gives
// "D:/data/tevano/tempdata". The folder is not created here; run_auto_update and the download do
// that.
QString installer_folder()
{
    QString root = platform_qt::local_appdata_root();
    if (root.isEmpty())
        root = QDir::homePath();
    return QDir::cleanPath(root + QStringLiteral("/tevano/tempdata"));
}

// The sink writes, hashes and counts the body as it arrives, and the verdict falls after get()
// returns, in a fixed order: cancel, write error, broken transfer, HTTP status, flush, announced
// length, smallest size, digest. Failures are reported to the dialog here; a cancel returns false
// without a report, since the dialog is where it came from.
bool download_new_version_gui(const QString& url, const QString& save_path, DownloadProgressDialog* progress_dialog,
                              const QByteArray& expected_sha256)
{
    log_info(QStringLiteral("다운로드 시작: ") + url);
    log_info(QStringLiteral("저장 경로: ") + save_path);
    QFile file(save_path);
    // The common exit for failures. The file is closed before it is removed because Windows does
    // not delete a file that is still open here. Callers build the text first, so an errorString()
    // in it is read before close() resets it.
    const auto fail = [&](const QString& text) {
        file.close();
        discard_file(save_path, QStringLiteral("실패 후 임시 파일 삭제 실패: "));
        log_error(QStringLiteral("다운로드 실패: ") + text);
        if (progress_dialog)
            progress_dialog->finish_download(false, text);
        return false;
    };
    // Nothing has been created yet, so there is nothing to discard.
    if (progress_dialog && progress_dialog->cancelled())
        return false;

    // Refused before a byte is fetched: only the service's own origin over verified https.
    const QUrl target(url, QUrl::StrictMode);
    const QString refusal = refuse_installer_url(target, QUrl(HOME_URL));
    if (!refusal.isEmpty())
        return fail(refusal);
    const QString folder = QFileInfo(save_path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("폴더를 만들 수 없습니다: ") + folder);
    if (file.exists()) {
        if (!file.remove())
            return fail(QStringLiteral("기존 파일을 지울 수 없습니다: ") + file.errorString());
        log_info(QStringLiteral("기존 파일 삭제: ") + save_path);
    }
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString() + QStringLiteral(" : ") + save_path);

    if (progress_dialog)
        progress_dialog->update_status(QStringLiteral("다운로드 시작 중..."));
    HttpSession session;
    // The address check above sees the first URL only. This policy keeps redirects on the same
    // scheme, host and port, so the origin rule holds for them too.
    session.set_redirect_policy(QNetworkRequest::SameOriginRedirectPolicy);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 count = 0;
    // Zero means that no length was announced; the percentage and the length checks are then
    // skipped.
    qint64 total = 0;
    // Tells that note_size has run, not that the service announced a length.
    bool size_known = false;
    bool cancelled = false;
    QString write_error;
    QElapsedTimer clock;
    qint64 last_report_ms = 0;

    // Runs once, on the first data or after the transfer when no data came. A negative length
    // becomes 0, that is, unknown. It also starts the clock that the speed and the report interval
    // are measured by, so it must come before the first chunk.
    const auto note_size = [&](qint64 length) {
        size_known = true;
        total = qMax<qint64>(0, length);
        log_info(QStringLiteral("파일 크기: ") + grouped_bytes(total) + QStringLiteral(" bytes"));
        if (progress_dialog)
            progress_dialog->update_status(QStringLiteral("다운로드 중..."));
        clock.start();
    };
    // Remembers the first cancel it sees, so the log line appears once and later calls give the
    // same answer. The sink calls it for each chunk, and get() receives it as well.
    const auto see_cancel = [&] {
        if (!cancelled && progress_dialog && progress_dialog->cancelled()) {
            cancelled = true;
            log_info(QStringLiteral("다운로드가 사용자에 의해 취소되었습니다."));
        }
        return cancelled;
    };
    // Returns false after a cancel or a short write, having noted the cause in cancelled or
    // write_error, which are examined once get() is back.
    const auto sink = [&](const QByteArray& data, qint64, qint64 length) {
        if (!size_known)
            note_size(length);
        for (int offset = 0; offset < data.size(); offset += kChunk) {
            if (see_cancel())
                return false;
            const QByteArray chunk = data.mid(offset, kChunk);
            if (file.write(chunk) != chunk.size()) {
                write_error = file.errorString();
                return false;
            }
            // Hashed only after the write succeeded, so digest and count cover the same bytes as
            // the file.
            hash.addData(chunk);
            count += chunk.size();
            const qint64 now = clock.elapsed();
            if (now - last_report_ms >= kProgressIntervalMs) {
                last_report_ms = now;
                // Average bytes per second since the first data, not the momentary rate: 5242880
                // bytes after 2000 ms give 2621440. The test for zero avoids a division by zero.
                const float speed = now > 0 ? float(double(count) * 1000.0 / double(now)) : 0.0f;
                if (progress_dialog)
                    progress_dialog->update_progress(count, total, speed);
            } else if (total > 0 && count % kMiB < kChunk) {
                // With full chunks the remainder is below kChunk once per MiB: a count of 1048576
                // leaves 0 and is logged, the next one, 1056768, leaves 8192 and is not. A chunk
                // that has just updated the dialog is not logged. With a total of 4194304, the
                // first of these counts shows 25%.
                log_debug(QStringLiteral("다운로드 진행: %1% (%2/%3)")
                              .arg(count * 100 / total)
                              .arg(grouped_bytes(count), grouped_bytes(total)));
            }
        }
        return true;
    };
    const HeaderList headers = {{QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Tevano-AutoUpdater/1.0")}};
    QString error;
    const std::optional<HttpReply> reply = session.get(target, headers, kDownloadTimeoutMs, &error, sink, see_cancel);

    // Tested first, since a transfer stopped by a cancel can also look like a failed one and would
    // then be shown to the user as an error.
    if (cancelled) {
        file.close();
        discard_file(save_path, QStringLiteral("취소 후 임시 파일 삭제 실패: "));
        return false;
    }
    // The sink's own reason comes before the transfer's error, which would only say that the
    // transfer stopped.
    if (!write_error.isEmpty())
        return fail(QStringLiteral("파일 쓰기 실패: ") + write_error);
    if (!reply) {
        if (total > 0 && count < total)
            return fail(QStringLiteral("다운로드가 중간에 끊겼습니다 (%1 / %2 bytes): %3")
                            .arg(grouped_bytes(count), grouped_bytes(total), error));
        return fail(error);
    }
    // The body of an error answer went into the file like any other; fail() removes it.
    if (reply->status >= 400 && reply->status <= 599)
        return fail(QStringLiteral("HTTP 오류 %1").arg(reply->status));
    // QFile buffers its writes, so a full disk may show up only now. It has to be checked before
    // close().
    if (!file.flush())
        return fail(QStringLiteral("파일 쓰기 실패: ") + file.errorString());
    file.close();
    // An empty body may never have reached the sink; the log still gets its size line.
    if (!size_known)
        note_size(0);
    log_info(QStringLiteral("다운로드 완료: ") + grouped_bytes(count) + QStringLiteral(" bytes"));

    // A body shorter than announced is a cut transfer, whatever the connection said at its end.
    if (total > 0 && count != total)
        return fail(QStringLiteral("다운로드가 중간에 끊겼습니다 (%1 / %2 bytes)")
                        .arg(grouped_bytes(count), grouped_bytes(total)));
    // When no length was announced, this is the only check on the size. It also catches an empty
    // body.
    if (count < kSmallestInstaller) {
        log_error(QStringLiteral("파일이 너무 작습니다: %1 bytes").arg(count));
        discard_file(save_path, QStringLiteral("실패 후 임시 파일 삭제 실패: "));
        if (progress_dialog)
            progress_dialog->finish_download(false, QStringLiteral("파일이 너무 작습니다."));
        return false;
    }
    // toHex() gives lower-case digits, so a digest in capitals would never match. An empty
    // expected value skips the comparison; run_auto_update lets that happen only where installer
    // signatures are checked.
    if (!expected_sha256.isEmpty() && hash.result().toHex() != expected_sha256)
        return fail(QStringLiteral("받은 설치 파일이 서버가 알린 SHA-256 값과 다릅니다."));
    return true;
}

// A declined elevation request is told apart from other failures, so the user reads that the
// refusal was the cause and not an error code. error may be null.
bool launch_installer_detached(const QString& installer_path, QString* error)
{
    const platform::InstallerLaunch launch =
        platform::launch_installer(QDir::toNativeSeparators(installer_path).toStdString());
    if (launch.started)
        return true;
    if (error) {
        *error = launch.declined ? QStringLiteral("사용자가 관리자 권한 요청(UAC)을 취소했습니다.")
                                 : QStringLiteral("설치 프로그램 실행 실패 (오류 코드: %1)").arg(launch.code);
    }
    return false;
}

// NotChecked passes just like Verified: on a platform without signature checks, run_auto_update
// has already insisted on a SHA-256 value. error is written only when the result is false, and may
// be null.
bool verify_installer(const QString& installer_path, QString* error)
{
    std::string detail;
    const platform::SignatureCheck check = platform::verify_installer_signature(
        QDir::toNativeSeparators(installer_path).toStdString(), INSTALLER_PUBLISHER.toStdString(), &detail);
    QString why;
    switch (check) {
    case platform::SignatureCheck::Verified:
    case platform::SignatureCheck::NotChecked:
        return true;
    case platform::SignatureCheck::Invalid:
        why = QStringLiteral("설치 파일의 전자 서명을 확인할 수 없습니다. (") + QString::fromStdString(detail) +
              QLatin1Char(')');
        break;
    case platform::SignatureCheck::WrongPublisher:
        // With no publisher configured, the message names that as the reason and does not blame
        // the file.
        why = INSTALLER_PUBLISHER.isEmpty()
                  ? QStringLiteral("이 프로그램에 설치 파일 게시자가 설정되어 있지 않아 설치할 수 없습니다.")
                  : QStringLiteral("설치 파일의 게시자가 올바르지 않습니다: ") +
                        (detail.empty() ? QStringLiteral("(알 수 없음)") : QString::fromStdString(detail));
        break;
    }
    if (error)
        *error = why;
    return false;
}

// Returns false for "already up to date" as well as for failures; the log tells them apart. The
// order of steps matters: the version, digest and file name are settled before old installers are
// deleted, and the dialog appears only when there is something to download.
bool run_auto_update()
{
    try {
        HttpSession session;
        const QString url = HOME_URL + QStringLiteral("/flatformconn/version.php");
        const FormFields fields = {{QStringLiteral("mode"), QStringLiteral("version")},
                                   {QStringLiteral("site"), QStringLiteral("2")}};
        const std::optional<HttpReply> reply = http_post_taranfer(session, url, fields, QString(), kVersionTimeoutMs);
        if (!reply)
            return update_failed(QStringLiteral("버전 정보를 받지 못했습니다"), QStringLiteral("요청: ") + url);
        if (reply->status != 200)
            return update_failed(QStringLiteral("버전 정보 요청이 HTTP %1 로 끝났습니다").arg(reply->status),
                                 QStringLiteral("요청: ") + url);
        QString error;
        QString detail;
        const std::optional<VersionReply> info = parse_version_reply(reply->body, &error, &detail);
        if (!info)
            return update_failed(error, detail);

        // Positive when the service has the newer version. An equal or older one ends the update
        // here, so a newer local build is never replaced by an older release. No value means that
        // the two could not be compared.
        const std::optional<int> order = compare_pep440(info->latest_ver, APP_VERSION);
        if (!order)
            return update_failed(QStringLiteral("버전을 비교할 수 없습니다"),
                                 info->latest_ver + QStringLiteral(" / ") + APP_VERSION);
        if (*order <= 0) {
            log_info(QStringLiteral("최신 버전입니다."));
            return false;
        }
        log_info(QStringLiteral("업데이트 필요: ") + APP_VERSION + QStringLiteral(" → ") + info->latest_ver);
        // Without a signature check the digest is the only proof of what runs: no digest, no installer.
        if (info->sha256.isEmpty() && !platform::installer_signature_checked())
            return update_failed(
                QStringLiteral("버전 정보에 설치 파일의 SHA-256 값이 없습니다"),
                QStringLiteral("전자 서명을 확인할 수 없는 환경이라 SHA-256 값 없이는 설치 파일을 받지 "
                               "않습니다: ") +
                    info->download_url);

        const QString folder = installer_folder();
        if (!QDir().mkpath(folder))
            return update_failed(QStringLiteral("설치 파일 폴더를 만들 수 없습니다"), folder);
        const QString name = installer_file_name(info->latest_ver);
        if (name.isEmpty())
            return update_failed(QStringLiteral("버전 형식이 올바르지 않습니다"), info->latest_ver);
        // Comes after the name check, so an unusable version string leaves the folder as it was.
        remove_old_installers(folder);
        const QString path = QDir(folder).filePath(name);

        // The cast gives null both without an application object and with a plain
        // QCoreApplication; widgets need a QApplication.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return update_failed(QStringLiteral("QApplication이 없습니다"), QStringLiteral("run_auto_update"));
        DownloadProgressDialog* dialog = nullptr;
        try {
            dialog = new DownloadProgressDialog(QStringLiteral("Tevano 업데이트 v") + info->latest_ver);
        } catch (const std::exception& e) {
            log_error(QStringLiteral("다운로드 대화창 생성 실패: ") + QString::fromUtf8(e.what()));
            return false;
        }
        std::unique_ptr<DownloadProgressDialog> owned_dialog(dialog);
        // Reply and path are copied into the thread's function because the worker may outlive this
        // call. Declared after the dialog's owner, the thread object is destroyed first.
        std::unique_ptr<QThread> worker(
            QThread::create([dialog, data = *info, path] { run_update_worker(dialog, data, path); }));
        dialog->set_download_thread(worker.get());
        worker->start();
        run_modal(*dialog);
        // A successful wait means the worker has ended, so both objects can be destroyed on
        // return. Destroying a QThread that still runs would abort the program, hence the release
        // of both owners after a timeout.
        if (!worker->wait(kWorkerWaitMs)) {
            // It may still report to the dialog: both live on, hidden, for the rest of the run.
            dialog->hide();
            const bool launched = dialog->update_launched();
            owned_dialog.release();
            worker.release();
            return launched;
        }
        return dialog->update_launched();
    } catch (const std::exception& e) {
        return update_failed(QString::fromUtf8(e.what()), QStringLiteral("run_auto_update"));
    }
}
