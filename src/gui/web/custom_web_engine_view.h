#pragma once

#include <QStringList>
#include <QWebEngineView>

// The view of a service page: no context menu on the pages whose address holds a blocked fragment.
class CustomWebEngineView : public QWebEngineView {
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;

    void set_disabled_context_menu_urls(const QStringList& fragments);
    QStringList disabled_context_menu_urls;

signals:
    // After each context-menu request of the page: whether the menu was shown.
    void context_menu_handled(bool shown);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
