#pragma once

#include <QDialog>
#include <QString>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

// The self-update's progress window. The download worker reports through its signals from its own
// thread; only the cancel state is shared, as an atomic.
class DownloadProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit DownloadProgressDialog(const QString& title = QStringLiteral("Tevano 업데이트"),
                                    QWidget* parent = nullptr);

    // How long the Done state shows before the dialog closes by itself, and a cancel before it goes.
    static constexpr int kDoneShowMs = 1000;
    static constexpr int kCancelShowMs = 500;
    // For tests: both held to at most ms from now on in this process (0 restores them).
    static void limit_show_times_for_tests(int ms);

    // Any thread: they only emit the signals.
    void update_progress(qint64 downloaded, qint64 total, float speed);
    void update_status(const QString& text);
    void finish_download(bool success, const QString& message);

    // Read by the worker before every chunk.
    bool cancelled() const { return phase_.load() == Cancelled; }
    // The worker's step from downloading to starting the installer; false when a cancel came first.
    // From then on a cancel is refused, as the start cannot be withdrawn.
    bool begin_installer_start();

    void set_download_thread(QThread* thread) { download_thread_ = thread; }
    QThread* download_thread() const { return download_thread_; }
    bool update_launched() const { return update_launched_; }

public slots:
    void cancel_download();
    void update_progress_ui(qint64 downloaded, qint64 total, float speed);
    void show_completion_ui(bool success, const QString& message);

signals:
    void progress_updated(qint64 downloaded, qint64 total, float speed);
    // Nothing shows these; they name the step for whoever listens.
    void status_updated(const QString& text);
    void download_finished(bool success, const QString& message);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Phase { Downloading, StartingInstaller, Cancelled };
    enum class Button { Cancel, Close };

    void on_button();
    bool worker_running() const;
    // True when the cancel took; false (and the user told why) while the installer is being started.
    bool try_cancel();
    // The cancel steps short of closing; false when there was nothing (or nothing more) to cancel.
    bool begin_cancel();
    void set_button(Button kind, bool enabled);

    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* button_;
    Button button_kind_ = Button::Cancel;
    std::atomic<int> phase_{Downloading};
    QThread* download_thread_ = nullptr;
    bool update_launched_ = false;
    bool finished_ = false;
    qint64 last_total_ = 0;
};
