#pragma once

#include <QLabel>
#include <QSize>

class QMovie;

// The busy animation laid over a widget while long work runs.
class LoadingOverlay : public QLabel {
    Q_OBJECT
public:
    explicit LoadingOverlay(QWidget* parent = nullptr, const QString& gif_path = QStringLiteral("img/loading_blue.gif"),
                            const QSize& size = QSize(180, 180));

    void showLoading();
    void hideLoading();
    QMovie* movie_object() const { return movie_; }

private:
    QMovie* movie_;
};
