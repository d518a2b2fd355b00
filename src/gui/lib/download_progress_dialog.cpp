/*
 * Shows the progress of a download and lets the user cancel it. Reports from the worker become
 * signals whose queued connections run the label and bar updates in the dialog's own thread.
 * Cancelling and starting the installer compete for phase_: both try to move it away from
 * Downloading by compare-exchange, so just one of them can win. Once finished_ is set, later
 * progress and cancels are ignored and the button serves to close the window.
 */
#include "lib/download_progress_dialog.h"

#include "config/logger.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/update_check.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 150;

int show_time_limit_ms = 0;

// A limit of 0 leaves ms as it is; with a limit of 20, both 1000 and 500 become 20.
int show_time_ms(int ms)
{
    return show_time_limit_ms > 0 ? qMin(ms, show_time_limit_ms) : ms;
}

} // namespace

void DownloadProgressDialog::limit_show_times_for_tests(int ms)
{
    show_time_limit_ms = ms;
}

DownloadProgressDialog::DownloadProgressDialog(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("download_progress_dialog"));
    setWindowTitle(title);
    setFixedSize(kWidth, kHeight);
    const QString icon = resource_path(QStringLiteral("img/logo.ico"));
    if (QFile::exists(icon))
        setWindowIcon(QIcon(icon));

    label_ = new QLabel(QStringLiteral("테바노 다운로드 0% (0 MB / 0 MB)"), this);
    label_->setObjectName(QStringLiteral("download_label"));

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("download_bar"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(true);
    bar_->setAlignment(Qt::AlignCenter);
    bar_->setFixedHeight(30);

    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("download_button"));
    // Push buttons in a dialog are auto-default otherwise, and Enter would then press this one and
    // cancel the download.
    button_->setAutoDefault(false);
    set_button(Button::Cancel, true);
    connect(button_, &QPushButton::clicked, this, &DownloadProgressDialog::on_button);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);

    // The fixed size lets the constants stand in for the window's size: on a 1920x1080 screen at
    // (0, 0) it goes to (710, 465).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }

    // Queued even when the emitter is in the dialog's thread, so the reporting call returns before
    // the widgets change.
    connect(this, &DownloadProgressDialog::progress_updated, this, &DownloadProgressDialog::update_progress_ui,
            Qt::QueuedConnection);
    connect(this, &DownloadProgressDialog::download_finished, this, &DownloadProgressDialog::show_completion_ui,
            Qt::QueuedConnection);
}

void DownloadProgressDialog::update_progress(qint64 downloaded, qint64 total, float speed)
{
    emit progress_updated(downloaded, total, speed);
}

void DownloadProgressDialog::update_status(const QString& text)
{
    emit status_updated(text);
}

void DownloadProgressDialog::finish_download(bool success, const QString& message)
{
    emit download_finished(success, message);
}

bool DownloadProgressDialog::begin_installer_start()
{
    int expected = Downloading;
    return phase_.compare_exchange_strong(expected, StartingInstaller);
}

bool DownloadProgressDialog::try_cancel()
{
    int expected = Downloading;
    if (phase_.compare_exchange_strong(expected, Cancelled))
        return true;
    // The failed exchange has put the current phase into expected, so a repeated cancel
    // (Cancelled) is told apart from a refused one without another load.
    if (expected == StartingInstaller && !finished_) {
        label_->setText(QStringLiteral("설치 프로그램을 시작하는 중이라 취소할 수 없습니다. 잠시만 기다려주세요."));
        // A failed start enables it again through set_button in show_completion_ui.
        button_->setEnabled(false);
    }
    return false;
}

bool DownloadProgressDialog::begin_cancel()
{
    if (finished_ || !try_cancel())
        return false;
    button_->setEnabled(false);
    label_->setText(QStringLiteral("취소 중..."));
    log_info(QStringLiteral("사용자가 다운로드를 취소했습니다."));
    return true;
}

void DownloadProgressDialog::cancel_download()
{
    if (!begin_cancel())
        return;
    // Leaves the cancel text readable for a moment. The title bar may have closed the window by
    // then, hence the visibility check; with this as context the call is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(show_time_ms(kCancelShowMs), this, [this] {
        if (isVisible())
            done(QDialog::Rejected);
    });
}

void DownloadProgressDialog::update_progress_ui(qint64 downloaded, qint64 total, float speed)
{
    // Reports still queued after a cancel or the end would overwrite the final text, and without a
    // positive total there is no percentage to show.
    if (cancelled() || finished_ || total <= 0)
        return;
    last_total_ = total;
    label_->setText(QStringLiteral("테바노 다운로드 ") + download_speed_text(downloaded, total, double(speed)));
    bar_->setValue(download_percent(downloaded, total));
    bar_->setFormat(download_bar_text(downloaded, total));
}

void DownloadProgressDialog::show_completion_ui(bool success, const QString& message)
{
    // A result that arrives after a cancel is dropped: the cancel's own timer closes the window.
    if (cancelled() || finished_)
        return;
    finished_ = true;
    if (!isVisible())
        show();
    if (success) {
        // Separate from the dialog's result: closing by the title bar before the timer fires gives
        // Rejected, while this stays true.
        update_launched_ = true;
        label_->setText(QStringLiteral("최신 버전을 설치합니다. 설치완료 후 닫기를 눌러주세요."));
        bar_->setValue(100);
        // The last report may have come before the last byte: the bar text shows the whole file.
        bar_->setFormat(last_total_ > 0 ? download_bar_text(last_total_, last_total_) : QStringLiteral("%p%"));
        set_button(Button::Close, false);
        QTimer::singleShot(show_time_ms(kDoneShowMs), this, [this] { done(QDialog::Accepted); });
    } else {
        label_->setText(QStringLiteral("오류 발생: ") + message);
        set_button(Button::Close, true);
    }
}

void DownloadProgressDialog::on_button()
{
    if (button_kind_ == Button::Cancel)
        cancel_download();
    else
        done(QDialog::Rejected);
}

bool DownloadProgressDialog::worker_running() const
{
    return download_thread_ && download_thread_->isRunning();
}

// button_kind_ decides what on_button does, so the text, the style and the action change together
// here.
void DownloadProgressDialog::set_button(Button kind, bool enabled)
{
    button_kind_ = kind;
    button_->setText(kind == Button::Cancel ? QStringLiteral("취 소") : QStringLiteral("닫 기"));
    set_style_property(button_, "kind", kind == Button::Cancel ? QStringLiteral("cancel") : QStringLiteral("close"));
    button_->setEnabled(enabled);
}

// begin_cancel has effects of its own and therefore stands last in the test: it runs only for a
// live, unfinished, uncancelled download. If it succeeds the window closes without waiting for the
// thread, which learns of the cancel from phase_.
void DownloadProgressDialog::closeEvent(QCloseEvent* event)
{
    // The title bar's close while the download runs is a cancel that closes at once; while the installer
    // is being started it is refused like the button.
    if (worker_running() && !finished_ && !cancelled() && !begin_cancel()) {
        event->ignore();
        return;
    }
    event->accept();
    done(QDialog::Rejected);
}

void DownloadProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc is the button, never a silent close that leaves the download running behind.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // A disabled button means a cancel is under way, the installer is starting or the window
        // is about to close, and Esc then does nothing.
        if (button_->isEnabled())
            on_button();
        return;
    }
    QDialog::keyPressEvent(event);
}
