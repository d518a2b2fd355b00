#include "lib/loading_widget.h"

#include "lib/func.h"

#include <QMovie>

LoadingOverlay::LoadingOverlay(QWidget* parent, const QString& gif_path, const QSize& size)
    // Resolved like every other resource, so the animation shows whatever the working folder is.
    : QLabel(parent), movie_(new QMovie(resource_path(gif_path), QByteArray(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("loading_overlay"));
    setAlignment(Qt::AlignCenter);
    setFixedSize(size);
    setMovie(movie_);
    if (parent)
        move(250, 150);
    hide();
}

void LoadingOverlay::showLoading()
{
    movie_->start();
    show();
    raise();
}

void LoadingOverlay::hideLoading()
{
    movie_->stop();
    hide();
}
