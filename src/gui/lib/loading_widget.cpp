/*
 * Shows a loading animation over a window, with an optional line below it holding a cancel button
 * or a note. The line is a separate window, so update_line has to place, show and hide it whenever
 * the overlay or its top window changes. busy_ records that work is running even while the overlay
 * is hidden. OverlayCover uses this to hide overlays for its own lifetime and bring back those
 * still busy.
 */
#include "lib/loading_widget.h"

#include "lib/func.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMovie>
#include <QPushButton>

#include <utility>

namespace {

// A window of its own below the animation. The work disables the window it belongs to, and with it every
// window inside; this one takes its enabled state back, so that "취소" can still be pressed. Only a
// setEnabled(false) of its own would keep it disabled.
class OverlayLine : public QWidget {
public:
    explicit OverlayLine(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("loading_line"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        // A plain QWidget subclass does not paint its style sheet background without this.
        setAttribute(Qt::WA_StyledBackground, true);
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && !isEnabled() && !testAttribute(Qt::WA_ForceDisabled))
            setEnabled(true);
        QWidget::changeEvent(event);
    }
};

} // namespace

LoadingOverlay::LoadingOverlay(QWidget* parent, const QString& gif_path, const QSize& size)
    // Resolved like every other resource, so the animation shows whatever the working folder is.
    : QLabel(parent), movie_(new QMovie(resource_path(gif_path), QByteArray(), this)),
      line_window_(new OverlayLine(this)), cancel_button_(new QPushButton(QStringLiteral("취소"), line_window_)),
      note_(new QLabel(line_window_))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("loading_overlay"));
    setAlignment(Qt::AlignCenter);
    setFixedSize(size);
    setMovie(movie_);
    if (parent)
        move(250, 150);

    cancel_button_->setObjectName(QStringLiteral("loading_cancel"));
    cancel_button_->setCursor(Qt::PointingHandCursor);
    note_->setObjectName(QStringLiteral("loading_note"));
    auto* layout = new QHBoxLayout(line_window_);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(cancel_button_);
    layout->addWidget(note_);
    connect(cancel_button_, &QPushButton::clicked, this, &LoadingOverlay::cancel);
    hide();
}

void LoadingOverlay::showLoading()
{
    start(Line::None);
}

void LoadingOverlay::show_cancellable()
{
    // cancel() disables the button, so each new piece of work has to enable it again.
    cancel_button_->setEnabled(true);
    start(Line::Cancel);
}

void LoadingOverlay::show_note(const QString& note)
{
    note_->setText(note);
    start(Line::Note);
}

void LoadingOverlay::start(Line line)
{
    // Set before show(), whose show event already runs update_line and reads line_.
    line_ = line;
    busy_ = true;
    cancel_button_->setVisible(line == Line::Cancel);
    note_->setVisible(line == Line::Note);
    movie_->start();
    // Under a cover only the state is kept, and uncover shows the overlay later.
    if (!covered()) {
        show();
        raise();
    }
    update_line();
}

void LoadingOverlay::hideLoading()
{
    movie_->stop();
    line_ = Line::None;
    hide();
    update_line();
    // busy_ is cleared before the signal, so a second call emits nothing and a listener may start
    // new work at once.
    if (std::exchange(busy_, false))
        emit work_ended();
}

void LoadingOverlay::cancel()
{
    if (!cancellable() || !cancel_button_->isEnabled())
        return;
    cancel_button_->setEnabled(false);
    emit cancel_requested();
}

// Covers are counted: with two boxes open the count goes 1, 2, 1, 0, and the overlay returns only
// at 0.
void LoadingOverlay::cover()
{
    if (covered_++ == 0)
        hide();
}

void LoadingOverlay::uncover()
{
    if (--covered_ == 0 && busy_) {
        show();
        raise();
    }
}

void LoadingOverlay::update_line()
{
    if (line_ == Line::None || !isVisible()) {
        line_window_->hide();
        return;
    }
    QWidget* top = window();
    // The overlay may have come under another top window since the last call, so the event filter
    // moves along.
    if (followed_ != top) {
        if (followed_)
            followed_->removeEventFilter(this);
        followed_ = top;
        top->installEventFilter(this);
    }
    line_window_->adjustSize();
    // Centred just below the overlay: 200 wide with a line of 120 gives x 40. The size is adjusted
    // first because it depends on which widget is visible.
    line_window_->move(mapToGlobal(QPoint((width() - line_window_->width()) / 2, height())));
    line_window_->show();
    line_window_->raise();
}

bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Moving the top window sends no move event to the overlay inside it, yet its place on the
    // screen changes.
    if (watched == followed_ && event->type() == QEvent::Move)
        update_line();
    return QLabel::eventFilter(watched, event);
}

void LoadingOverlay::moveEvent(QMoveEvent* event)
{
    QLabel::moveEvent(event);
    update_line();
}

void LoadingOverlay::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    update_line();
}

void LoadingOverlay::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    update_line();
}

OverlayCover::OverlayCover(const QWidget& above)
{
    const QWidget* box = above.window();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == box)
            continue;
        for (LoadingOverlay* overlay : top->findChildren<LoadingOverlay*>()) {
            // An overlay of the box itself, or of a window inside it, belongs above it.
            if (overlay->window() == box || box->isAncestorOf(overlay))
                continue;
            overlay->cover();
            // An overlay in a window that has a parent window can be found from both. It is then
            // covered and listed twice, and the destructor uncovers it twice, so its count still
            // balances.
            covered_.push_back(overlay);
        }
    }
}

OverlayCover::~OverlayCover()
{
    for (const QPointer<LoadingOverlay>& overlay : covered_) {
        // The pointer is null if the overlay was destroyed in the meantime.
        if (overlay)
            overlay->uncover();
    }
}
