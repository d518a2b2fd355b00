#include "ui/login_body.h"

#include "config/cfg.h"
#include "config/kor.h"
#include "config/logger.h"
#include "lib/draft_keeper.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "lib/login.h"
#include "lib/web_profile.h"
#include "lib/weblink.h"
#include "ui/main_content.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkCookie>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <exception>

namespace {
// The login waits on the GUI thread; a user gives up long before the shared helper's 600 s.
constexpr int kLoginTimeoutMs = 30 * 1000;

const QRegularExpression& line_breaks()
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return re;
}

KoreanLineEdit* make_field(const QString& placeholder, const QString& name, QWidget* parent)
{
    auto* field = new KoreanLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setFixedSize(280, 40);
    field->setStyleSheet(QStringLiteral("QLineEdit { font-size: 16px; padding: 5px; border: 1px solid #ccc;"
                                        " border-radius: 4px; }"));
    return field;
}

QLabel* make_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 13pt; font-weight: bold;"));
    return label;
}

QPushButton* make_link_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { font-size: 14px; color: white; background-color: #555555;"
                                         " border: none; border-radius: 6px; padding: 6px 10px; }"));
    return button;
}

void login_connection_failed(const QString& why)
{
    log_error(QStringLiteral("로그인 서버 연결에 실패 : ") + why);
}
} // namespace

LoginBody::LoginBody(QWidget* parent) : QWidget(parent), session(std::make_shared<HttpSession>())
{
    setObjectName(QStringLiteral("LoginBody"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(build_form(), 1);
    layout->addWidget(build_notice(), 2);

    const QString saved = Save_ID().load_id();
    if (!saved.isEmpty()) {
        id_input->setText(saved);
        save_id_checkbox->setChecked(true);
        pw_input->setFocus();
    } else {
        id_input->setFocus();
    }
}

QWidget* LoginBody::build_form()
{
    auto* area = new QWidget(this);
    area->setFixedSize(400, 300);
    auto* column = new QVBoxLayout(area);

    auto* form = new QFormLayout;
    id_input = make_field(QStringLiteral("아이디"), QStringLiteral("id_input"), area);
    pw_input = make_field(QStringLiteral("비밀번호"), QStringLiteral("pw_input"), area);
    pw_input->setEchoMode(QLineEdit::Password);
    form->addRow(make_label(QStringLiteral("아이디 : "), area), id_input);
    form->addRow(make_label(QStringLiteral("비밀번호 : "), area), pw_input);
    column->addLayout(form);

    login_button = new QPushButton(QStringLiteral("로그인"), area);
    login_button->setObjectName(QStringLiteral("login_button"));
    login_button->setFixedSize(380, 60);
    login_button->setCursor(Qt::PointingHandCursor);
    login_button->setStyleSheet(QStringLiteral("QPushButton { font-size: 20px; font-weight: bold; color: white;"
                                               " background-color: #0c70c5; border: none; border-radius: 6px; }"));
    column->addWidget(login_button);

    auto* row = new QHBoxLayout;
    save_id_checkbox = new QCheckBox(QStringLiteral("아이디 저장"), area);
    save_id_checkbox->setObjectName(QStringLiteral("save_id_checkbox"));
    save_id_checkbox->setStyleSheet(QStringLiteral("QCheckBox { font-size: 15px; }"));
    find_button = make_link_button(QStringLiteral("아이디/PW 찾기"), QStringLiteral("find_button"), area);
    join_button = make_link_button(QStringLiteral("회원가입"), QStringLiteral("join_button"), area);
    row->addWidget(save_id_checkbox);
    row->addStretch();
    row->addWidget(find_button);
    row->addWidget(join_button);
    column->addLayout(row);

    connect(login_button, &QPushButton::clicked, this, &LoginBody::handle_login);
    connect(id_input, &QLineEdit::returnPressed, login_button, &QPushButton::click);
    connect(pw_input, &QLineEdit::returnPressed, login_button, &QPushButton::click);
    connect(find_button, &QPushButton::clicked, this, [] { open_webpage(QStringLiteral("/member/findpw.html")); });
    connect(join_button, &QPushButton::clicked, this, [] { open_webpage(QStringLiteral("/member/agree.html")); });

    QWidget::setTabOrder(id_input, pw_input);
    QWidget::setTabOrder(pw_input, login_button);
    QWidget::setTabOrder(login_button, save_id_checkbox);
    return area;
}

QWidget* LoginBody::build_notice()
{
    CloudflareBeaconInterceptor::install_on_default_profile();

    notice_view = new QWebEngineView(this);
    notice_view->setObjectName(QStringLiteral("notice_view"));
    notice_view->setFixedSize(500, 300);
    auto* page = new weblink::CustomWebEnginePage(notice_view);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // The notice must not take the keyboard from the ID field when it finishes loading.
    page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    notice_view->setPage(page);
    notice_view->load(QUrl(HOME_URL + QStringLiteral("/flatformconn/notice.php")));
    // A window still open when the application ends must not leave its page to outlive the web engine.
    connect(qApp, &QCoreApplication::aboutToQuit, notice_view, [this] {
        delete notice_view;
        notice_view = nullptr;
    });
    return notice_view;
}

void LoginBody::handle_login()
{
    const QString userid = id_input->text().trimmed();
    const QString userpw = pw_input->text().trimmed();
    const bool remember = save_id_checkbox->isChecked();

    Save_ID().handle_login(userid, remember);

    if (userid.isEmpty() || userpw.isEmpty()) {
        show_custom_warning(QStringLiteral("아이디와 비밀번호를 모두 입력해주세요."));
        return;
    }

    const FormFields fields{{QStringLiteral("mode"), QStringLiteral("login")},
                            {QStringLiteral("userid"), userid},
                            {QStringLiteral("userpw"), userpw}};
    const HeaderList headers = service_headers();
    QString error;
    const std::optional<HttpReply> reply = session->post_form(
        QUrl(HOME_URL + QStringLiteral("/flatformconn/login.php")), fields, headers, kLoginTimeoutMs, &error);
    if (!reply)
        return login_connection_failed(error);
    if (reply->status != 200) {
        show_custom_warning(QStringLiteral("로그인 정보가 정확하지 않습니다."));
        return login_connection_failed(QString::number(reply->status));
    }

    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->body, &parse_error);
    if (!doc.isObject()) {
        return login_connection_failed(parse_error.error != QJsonParseError::NoError
                                           ? parse_error.errorString()
                                           : QStringLiteral("응답이 JSON 객체가 아닙니다"));
    }
    const QJsonObject result = doc.object();
    const QJsonValue code = result.value(QLatin1String("code"));
    if (!code.isDouble() || code.toDouble() != 200) {
        const QJsonValue msg = result.value(QLatin1String("msg"));
        if (!msg.isString())
            return login_connection_failed(QStringLiteral("실패 응답에 msg가 없습니다"));
        QString shown = msg.toString();
        shown.replace(line_breaks(), QStringLiteral("<br />"));
        show_custom_warning(shown);
        QString logged = msg.toString();
        logged.remove(line_breaks());
        log_info(QStringLiteral("로그인 실패 : ") + userid + QLatin1Char(' ') + logged);
        return;
    }

    const QJsonValue myinfo = result.value(QLatin1String("myinfo"));
    const QJsonValue dealerinfo = result.value(QLatin1String("dealerinfo"));
    if (!myinfo.isObject())
        return login_connection_failed(QStringLiteral("응답에 myinfo가 없습니다"));
    if (!dealerinfo.isObject())
        return login_connection_failed(QStringLiteral("응답에 dealerinfo가 없습니다"));

    QVariantMap record = myinfo.toObject().toVariantMap();
    record.insert(QStringLiteral("dealersetting"), result.value(QLatin1String("dealersetting")).toVariant());
    record.insert(QStringLiteral("dealerinfo"), dealerinfo.toObject().toVariantMap());
    const QString defaultmenu = choose_defaultmenu(record.value(QStringLiteral("dealerinfo")).toMap());
    record.insert(QStringLiteral("defaultmenu"), defaultmenu);

    const QByteArray sid = session->cookie_value(QStringLiteral("PHPSESSID"));
    if (sid.isEmpty())
        return login_connection_failed(QStringLiteral("세션 쿠키 PHPSESSID가 없습니다"));
    set_cookie_to_webengine(QStringLiteral("PHPSESSID"), QString::fromUtf8(sid), QUrl(HOME_URL).host());

    user_data = record;
    try {
        open_main_window(defaultmenu);
    } catch (const std::exception& e) {
        return login_connection_failed(QString::fromUtf8(e.what()));
    }
    window()->close();
    log_info(userid + QStringLiteral(" 로그인 완료"));
}

void LoginBody::open_main_window(const QString& defaultmenu)
{
    // Never deleted: after a logout it stays hidden with its panels, so nothing typed or running is torn down.
    auto* window = new MainWindow(user_data, session);
    try {
        window->main_content->load_widget(QStringLiteral("web"),
                                          window->service_page(QStringLiteral("/appweb2/keepalive.php")));

        WidgetArgs panel;
        panel.msgtype = defaultmenu;
        window->main_content->load_widget(QStringLiteral("msg"), panel);
        window->show();
        // Over the shown window, once the login has ended.
        QTimer::singleShot(0, window->main_content->draft_keeper, &DraftKeeper::offer_restore);
    } catch (...) {
        delete window;
        throw;
    }
    main_window = window;
}

void LoginBody::set_cookie_to_webengine(const QString& cookie_name, const QString& cookie_value, const QString& domain)
{
    QNetworkCookie cookie(cookie_name.toUtf8(), cookie_value.toUtf8());
    cookie.setDomain(domain);
    cookie.setPath(QStringLiteral("/"));
    cookie.setExpirationDate(QDateTime::currentDateTime().addDays(1));
    cookie.setSecure(false);
    cookie.setHttpOnly(false);
    WebSessionCookie::instance().place(cookie, QUrl(QStringLiteral("https://") + domain));
}
