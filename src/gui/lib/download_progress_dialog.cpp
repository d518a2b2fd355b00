#include "lib/download_progress_dialog.h"

#include "config/logger.h"
#include "lib/func.h"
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

const QString kCancelStyle =
    QStringLiteral("QPushButton { min-width: 400px; padding: 6px; color: white; font-weight: bold; font-size: 13px;"
                   " border: none; border-radius: 3px;"
                   " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e74c3c, stop:1 #c0392b); }"
                   "QPushButton:disabled { background: #7f8c8d; color: #bdc3c7; }");
const QString kCloseStyle =
    QStringLiteral("QPushButton { min-width: 400px; padding: 6px; color: white; font-weight: bold; font-size: 13px;"
                   " border: none; border-radius: 3px; background: #464646; }"
                   "QPushButton:disabled { background: #c3c3c3; color: #6d6d6d; }");

} // namespace

DownloadProgressDialog::DownloadProgressDialog(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("DownloadProgressDialog"));
    setWindowTitle(title);
    setFixedSize(kWidth, kHeight);
    const QString icon = resource_path(QStringLiteral("img/logo.ico"));
    if (QFile::exists(icon))
        setWindowIcon(QIcon(icon));
    setStyleSheet(QStringLiteral("DownloadProgressDialog { background: #EEEEEE; }"));

    label_ = new QLabel(QStringLiteral("테바노 다운로드 0% (0 MB / 0 MB)"), this);
    label_->setObjectName(QStringLiteral("download_label"));
    label_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold; color: #393939;"));

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("download_bar"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(true);
    bar_->setAlignment(Qt::AlignCenter);
    bar_->setFixedHeight(30);
    bar_->setStyleSheet(QStringLiteral(
        "QProgressBar { background: white; border: 1px solid #c8c8c8; border-radius: 3px; text-align: center;"
        " font-weight: bold; font-size: 12px; color: #4f4f4f; }"
        "QProgressBar::chunk { border-radius: 3px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 #8ae562, stop:0.5 #1eca67, stop:1 #0bb954); }"));

    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("download_button"));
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

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }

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
    if (expected == StartingInstaller && !finished_) {
        label_->setText(QStringLiteral("설치 프로그램을 시작하는 중이라 취소할 수 없습니다. 잠시만 기다려주세요."));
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
    QTimer::singleShot(500, this, [this] {
        if (isVisible())
            done(QDialog::Rejected);
    });
}

void DownloadProgressDialog::update_progress_ui(qint64 downloaded, qint64 total, float speed)
{
    if (cancelled() || finished_ || total <= 0)
        return;
    last_total_ = total;
    label_->setText(QStringLiteral("테바노 다운로드 ") + download_speed_text(downloaded, total, double(speed)));
    bar_->setValue(download_percent(downloaded, total));
    bar_->setFormat(download_bar_text(downloaded, total));
}

void DownloadProgressDialog::show_completion_ui(bool success, const QString& message)
{
    if (cancelled() || finished_)
        return;
    finished_ = true;
    if (!isVisible())
        show();
    if (success) {
        update_launched_ = true;
        label_->setText(QStringLiteral("최신 버전을 설치합니다. 설치완료 후 닫기를 눌러주세요."));
        bar_->setValue(100);
        // The last report may have come before the last byte: the bar text shows the whole file.
        bar_->setFormat(last_total_ > 0 ? download_bar_text(last_total_, last_total_) : QStringLiteral("%p%"));
        set_button(Button::Close, false);
        QTimer::singleShot(1000, this, [this] { done(QDialog::Accepted); });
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

void DownloadProgressDialog::set_button(Button kind, bool enabled)
{
    button_kind_ = kind;
    button_->setText(kind == Button::Cancel ? QStringLiteral("취 소") : QStringLiteral("닫 기"));
    button_->setStyleSheet(kind == Button::Cancel ? kCancelStyle : kCloseStyle);
    button_->setEnabled(enabled);
}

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
        if (button_->isEnabled())
            on_button();
        return;
    }
    QDialog::keyPressEvent(event);
}
