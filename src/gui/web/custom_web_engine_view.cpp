/*
 * Checks the page's current address against the blocked fragments, ignoring case, at each
 * context-menu request; the first match ignores the event, otherwise the base view handles it.
 */
#include "web/custom_web_engine_view.h"

#include <QContextMenuEvent>

void CustomWebEngineView::set_disabled_context_menu_urls(const QStringList& fragments)
{
    disabled_context_menu_urls = fragments;
}

void CustomWebEngineView::contextMenuEvent(QContextMenuEvent* event)
{
    const QString address = page()->url().toString().toLower();
    for (const QString& fragment : qAsConst(disabled_context_menu_urls)) {
        // An empty fragment would match every address.
        if (address.contains(fragment.toLower())) {
            event->ignore();
            emit context_menu_handled(false);
            return;
        }
    }
    QWebEngineView::contextMenuEvent(event);
    emit context_menu_handled(true);
}
