/*
 * Switches one layout between the two message panels, a service page and a fallback label.
 * load_widget first clears what is shown, then puts up the new content: pages and labels are made
 * anew and held in current_widget, while the panels are detached and later put back as the same
 * objects. current_widget is therefore null while the panels are on screen.
 */
#include "ui/main_content.h"

#include "config/logger.h"
#include "lib/draft_keeper.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/top_menu_bar.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "web/web_page_loader.h"
#include "web/web_session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <memory>

namespace {
constexpr int kDiscardedPageGraceMs = 60000;
} // namespace

MainContent::MainContent(std::shared_ptr<HttpSession> session, MainWindow* main_window, const QVariantMap& user_data,
                         QWidget* parent)
    : QWidget(parent), session(std::move(session)), user_data(user_data), main_window(main_window)
{
    setObjectName(QStringLiteral("MainContent"));
    setAttribute(Qt::WA_StyledBackground, true);

    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(10, 0, 10, 5);
    // The left panel comes first because the right one is built on it, and both come before the
    // connections and the draft keeper that use them.
    left_panel = new MessagePanelLeft(this->user_data, QStringLiteral("sms"), this);
    right_panel = new MessagePanelRight(left_panel, this, this->user_data);
    connect(left_panel, &MessagePanelLeft::type_switched, this, [this](const QString& type) {
        panel_type = type;
        if (this->main_window && this->main_window->top_menu)
            this->main_window->top_menu->mark_active(type);
        right_panel->update_status_info();
    });
    draft_keeper = new DraftKeeper(left_panel);
    connect(right_panel, &MessagePanelRight::job_sent, draft_keeper, &DraftKeeper::forget);
    load_widget(QStringLiteral("msg"));
}

MainContent::~MainContent()
{
    // A detached panel has no parent to delete it.
    for (QWidget* panel : panels()) {
        if (panel && !panel->parent())
            delete panel;
    }
}

void MainContent::load_widget(const QString& widget_type, const WidgetArgs& args)
{
    if (auto* loader = qobject_cast<WebPageLoader*>(current_widget)) {
        loader->discard();
        // A page still loading is handed over instead of deleted; clearing current_widget keeps
        // the next block from destroying it.
        if (loader->loading()) {
            keep_until_loaded(loader);
            current_widget = nullptr;
        }
    }
    if (current_widget) {
        layout_->removeWidget(current_widget);
        current_widget->setParent(nullptr);
        // Deferred, so that a page or label is not destroyed while one of its own signals may
        // still be on the call stack.
        current_widget->deleteLater();
        current_widget = nullptr;
    }
    for (QWidget* panel : panels()) {
        if (panel && panel->parent()) {
            layout_->removeWidget(panel);
            // Losing its parent hides the panel and also marks it as detached, which the
            // destructor checks.
            panel->setParent(nullptr);
        }
    }

    if (widget_type == QLatin1String("web")) {
        auto* loader = new WebPageLoader(this, session, main_window);
        const QString url = args.url;
        // The handler disconnects itself, but its connection exists only after connect returns, so
        // the shared pointer is captured first and filled afterwards. Only the first load_finished
        // is logged this way.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(loader, &WebPageLoader::load_finished, this, [url, connection](bool ok) {
            if (ok)
                log_debug(url + QStringLiteral(" 페이지 로드됨"));
            else
                log_error(url + QStringLiteral(" 페이지 로드 실패"));
            QObject::disconnect(*connection);
        });
        loader->load_page_with_post(url, args.headers, args.data);
        layout_->addWidget(loader);
        current_widget = loader;
        return;
    }

    if (widget_type == QLatin1String("msg")) {
        panel_type = args.msgtype.isEmpty() ? QStringLiteral("sms") : args.msgtype;
        for (QWidget* panel : panels()) {
            if (panel) {
                // addWidget makes the panel a child again, but reparenting leaves it hidden, hence
                // the show() that follows.
                layout_->addWidget(panel);
                panel->show();
            }
        }
        left_panel->update_panel(panel_type);
        left_panel->update_byte_count();
        left_panel->show_multi_tab_ui(panel_type);
        if (right_panel)
            right_panel->update_status_info();
        return;
    }

    auto* label = new QLabel(widget_type + QStringLiteral("는 정의되지 않은 위젯입니다."), this);
    label->setObjectName(QStringLiteral("undefined_widget_label"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout_->addWidget(label);
    current_widget = label;
}

// Deletes directly instead of through deleteLater, so the shown page is gone at once. Loaders held
// by keep_until_loaded are still children of this widget, which is how destroy_web_views can reach
// them.
void MainContent::release_pages()
{
    delete current_widget;
    current_widget = nullptr;
    destroy_web_views(this);
}

QVector<QWidget*> MainContent::panels() const
{
    // load_widget adds the panels to the layout in this order, which puts the left one on the
    // left.
    return {left_panel, right_panel};
}

void MainContent::keep_until_loaded(WebPageLoader* loader)
{
    // A page switched away at once (the keep-alive page at login) must still reach the service: its loader
    // leaves the layout hidden and goes only when the load ends, within a bound. View and page stay
    // together, since a page outliving its view is not safe in the web engine.
    layout_->removeWidget(loader);
    loader->hide();
    connect(loader, &WebPageLoader::load_finished, loader, &QObject::deleteLater);
    // The end of the load or 60 seconds, whichever comes first, removes the loader. The loader is
    // also the timer's context, so the timer is dropped if the loader goes earlier.
    QTimer::singleShot(kDiscardedPageGraceMs, loader, &QObject::deleteLater);
}
