/*
 * Collects an ID and password, posts them to the service and, on success, opens the main window in
 * place of the login window. handle_login checks the reply in steps: transport, status, JSON
 * shape, result code, required parts, session cookie; the first failure ends the attempt and
 * leaves the form open for another try. Only a reply that passes them becomes user_data, which
 * open_main_window reads together with session.
 */
#include "ui/login_body.h"

#include "config/cfg.h"
#include "config/kor.h"
#include "config/logger.h"
#include "lib/draft_keeper.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "lib/login.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "web/notice_view.h"
#include "web/web_session.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
// The login waits on the GUI thread; a user gives up long before the shared helper's 600 s.
constexpr int kLoginTimeoutMs = 30 * 1000;

// The two-character break stands first in the pattern so that a Windows line end counts as one
// break; with the single \r ahead of it, the pair would match twice.
const QRegularExpression& line_breaks()
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return re;
}

KoreanLineEdit* make_field(const QString& placeholder, const QString& name, QWidget* parent)
{
    auto* field = new KoreanLineEdit(parent);
    field->setObjectName(name);
    field->setProperty("role", QStringLiteral("login_field"));
    field->setPlaceholderText(placeholder);
    field->setFixedSize(280, 40);
    return field;
}

QLabel* make_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("login_label"));
    return label;
}

QPushButton* make_link_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("role", QStringLiteral("login_link"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void login_connection_failed(const QString& why)
{
    log_error(QStringLiteral("로그인 서버 연결에 실패 : ") + why);
}
} // namespace

LoginBody::LoginBody(QWidget* parent) : QWidget(parent), session(std::make_shared<HttpSession>())
{
    setObjectName(QStringLiteral("login_body"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(build_form(), 1);
    layout->addWidget(build_notice(), 2);

    // Runs after build_form, which creates the fields used here. A stored ID fills its field,
    // keeps the box ticked so that the next login passes remember as true again, and moves the
    // focus on to the password.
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
    column->addWidget(login_button);

    auto* row = new QHBoxLayout;
    save_id_checkbox = new QCheckBox(QStringLiteral("아이디 저장"), area);
    save_id_checkbox->setObjectName(QStringLiteral("save_id_checkbox"));
    find_button = make_link_button(QStringLiteral("아이디/PW 찾기"), QStringLiteral("find_button"), area);
    join_button = make_link_button(QStringLiteral("회원가입"), QStringLiteral("join_button"), area);
    row->addWidget(save_id_checkbox);
    row->addStretch();
    row->addWidget(find_button);
    row->addWidget(join_button);
    column->addLayout(row);

    connect(login_button, &QPushButton::clicked, this, &LoginBody::handle_login);
    // Return goes through the button's click(), so keyboard and mouse share one path, and a
    // disabled button would block both.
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
    return build_notice_view(this, notice_view);
}

void LoginBody::handle_login()
{
    const QString userid = id_input->text().trimmed();
    const QString userpw = pw_input->text().trimmed();
    const bool remember = save_id_checkbox->isChecked();

    // Called before the input check and the request, so the tick box's choice reaches Save_ID even
    // when the login itself fails.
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
    // A parse can succeed and still yield an array; parse_error then holds NoError, so a fixed
    // text is logged in place of an error string that would name no error.
    if (!doc.isObject()) {
        return login_connection_failed(parse_error.error != QJsonParseError::NoError
                                           ? parse_error.errorString()
                                           : QStringLiteral("응답이 JSON 객체가 아닙니다"));
    }
    const QJsonObject result = doc.object();
    const QJsonValue code = result.value(QLatin1String("code"));
    // The code must be a JSON number equal to 200: the string "200" or a missing code counts as a
    // refusal, and its msg goes to the user.
    if (!code.isDouble() || code.toDouble() != 200) {
        const QJsonValue msg = result.value(QLatin1String("msg"));
        if (!msg.isString())
            return login_connection_failed(QStringLiteral("실패 응답에 msg가 없습니다"));
        // The message is kept in two forms: a\r\nb is shown with one HTML break between a and b
        // but logged as ab, so its line breaks do not split the log entry.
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

    // myinfo forms the base of the record, and the three inserts replace keys of the same name in
    // it. dealersetting is optional: when the reply lacks it, the key is still there with an
    // invalid QVariant.
    QVariantMap record = myinfo.toObject().toVariantMap();
    record.insert(QStringLiteral("dealersetting"), result.value(QLatin1String("dealersetting")).toVariant());
    record.insert(QStringLiteral("dealerinfo"), dealerinfo.toObject().toVariantMap());
    const QString defaultmenu = choose_defaultmenu(record.value(QStringLiteral("dealerinfo")).toMap());
    record.insert(QStringLiteral("defaultmenu"), defaultmenu);

    // Must succeed before open_main_window, which at once starts loading a service page for this
    // login.
    if (!copy_session_cookie(*session))
        return login_connection_failed(QStringLiteral("세션 쿠키 PHPSESSID가 없습니다"));

    // Set before the call, since open_main_window builds the MainWindow from this member and not
    // from the local record.
    user_data = record;
    try {
        open_main_window(defaultmenu);
    } catch (const std::exception& e) {
        return login_connection_failed(QString::fromUtf8(e.what()));
    }
    // The main window is already visible, so closing this one does not trigger Qt's default quit
    // on the last closed window. LoginWindow deletes itself on close, but through deleteLater, so
    // the log line below still runs in a live object.
    window()->close();
    log_info(userid + QStringLiteral(" 로그인 완료"));
}

void LoginBody::open_main_window(const QString& defaultmenu)
{
    // Never deleted: after a logout it stays hidden with its panels, so nothing typed or running is torn down.
    auto* window = new MainWindow(user_data, session);
    // The keep-alive page is only started here: the second load_widget call takes it off screen at
    // once, and MainContent keeps a loader that is still busy. If either step throws, the
    // half-built window is deleted and the exception goes on to handle_login, where the login
    // window stays open.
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
