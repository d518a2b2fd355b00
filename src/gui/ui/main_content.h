#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <QWidget>

#include <memory>

class DraftKeeper;
class HttpSession;
class MainWindow;
class MessagePanelLeft;
class MessagePanelRight;
class QHBoxLayout;
class WebPageLoader;

// What load_widget needs besides the widget type: `url`, `headers` and `data` for "web", `msgtype` for "msg".
struct WidgetArgs {
    QString url;                    // full page URL, without query
    QMap<QString, QString> headers; // header name to value
    QMap<QString, QString> data;    // usercode, userid; sent in the page's query
    QString msgtype;                // sms, lms or mms; empty means sms
};

// The content area: the two message panels side by side, or one service page, or the undefined-type label.
class MainContent : public QWidget {
    Q_OBJECT
public:
    MainContent(std::shared_ptr<HttpSession> session, MainWindow* main_window, const QVariantMap& user_data,
                QWidget* parent = nullptr);
    ~MainContent() override;

    // widget_type: "web", "msg", or anything else for the undefined-type label.
    void load_widget(const QString& widget_type, const WidgetArgs& args = WidgetArgs());
    // Destroys the shown page or label and every page still finishing its load; the panels stay.
    void release_pages();

    std::shared_ptr<HttpSession> session;
    QVariantMap user_data;
    MainWindow* main_window = nullptr;

    // The composition and send panels: built once and kept for the life of the window; detached, not
    // destroyed, while a page is shown.
    MessagePanelLeft* left_panel = nullptr;
    MessagePanelRight* right_panel = nullptr;
    // Keeps the left panel's message on disk once the login has offered the last one back.
    DraftKeeper* draft_keeper = nullptr;
    // The page or label shown instead of the panels; destroyed on the next switch.
    QWidget* current_widget = nullptr;
    QString panel_type = QStringLiteral("sms");

private:
    QVector<QWidget*> panels() const;
    void keep_until_loaded(WebPageLoader* loader);
    QHBoxLayout* layout_ = nullptr;
};
