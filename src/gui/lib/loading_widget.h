#pragma once

#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QVector>

class QMovie;
class QPushButton;

// The busy animation laid over a widget while long work runs. Below it, work that can be stopped offers
// "취소" and work that cannot says so; that line is a small window of its own, so it stays usable while
// the work keeps the main window disabled.
class LoadingOverlay : public QLabel {
    Q_OBJECT
public:
    explicit LoadingOverlay(QWidget* parent = nullptr, const QString& gif_path = QStringLiteral("img/loading_blue.gif"),
                            const QSize& size = QSize(180, 180));

    // The animation alone; an overlay already shown takes back its "취소" or its note.
    void showLoading();
    // The animation with "취소", which emits cancel_requested.
    void show_cancellable();
    // The animation with a line telling why this work cannot be stopped.
    void show_note(const QString& note);
    void hideLoading();

    // Shown by one of the three and not hidden since.
    bool busy() const { return busy_; }
    // Busy with "취소" on offer (pressed or not).
    bool cancellable() const { return busy_ && line_ == Line::Cancel; }
    // Busy with the line of show_note.
    bool note_shown() const { return busy_ && line_ == Line::Note; }
    // What "취소" does, also for a close of the window: the button is taken back and cancel_requested goes
    // out, once. Nothing unless cancellable().
    void cancel();

    // Hidden under a modal box while at least one OverlayCover holds it; shown again, when still busy, after.
    bool covered() const { return covered_ > 0; }

    QMovie* movie_object() const { return movie_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QLabel* note_label() const { return note_; }

signals:
    void cancel_requested();
    // hideLoading ended a busy time.
    void work_ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class OverlayCover;
    enum class Line { None, Cancel, Note };
    void cover();
    void uncover();
    void start(Line line);
    // Shows the line's window under the animation while the animation shows, hides it otherwise.
    void update_line();

    QMovie* movie_;
    QWidget* line_window_;
    QPushButton* cancel_button_;
    QLabel* note_;
    Line line_ = Line::None;
    bool busy_ = false;
    int covered_ = 0;
    // The window whose moves the line's window follows.
    QPointer<QWidget> followed_;
};

// While it lives, every loading overlay outside the window of `above` stays hidden: the animation and its line
// would otherwise show through the modal box above them.
class OverlayCover {
public:
    explicit OverlayCover(const QWidget& above);
    ~OverlayCover();
    OverlayCover(const OverlayCover&) = delete;
    OverlayCover& operator=(const OverlayCover&) = delete;

private:
    QVector<QPointer<LoadingOverlay>> covered_;
};
