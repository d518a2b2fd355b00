/*
 * Shows the member's balance and refreshes it on request. A record enters through set_user_data,
 * either from a caller or from get_post_money, which posts the usercode of the stored record and
 * feeds the reply's myinfo back in. From there the money value goes to the right panel as it is
 * and to the label through balance_text and format_balance. Until a record with a usercode has
 * been set, a refresh ends in a warning. Closing, minimising and dragging act on parent_window.
 */
#include "ui/top_main_bar.h"

#include "config/cfg.h"
#include "config/logger.h"
#include "lib/func.h"
#include "lib/title_bar.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "ui/main_window.h"
#include "ui/messagepanel_right/messagepanel_right.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>

namespace {
// The balance request blocks the GUI thread, so it gets a bound rather than waiting forever.
constexpr int kBalanceTimeoutMs = 30000;

// Expects bare digits without a sign. A comma goes in wherever the count of digits left is a
// multiple of three: "1234567" gets one before index 1 (6 left) and one before index 4 (3 left),
// giving "1,234,567".
QString group_thousands(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // Without the test for i > 0, "123456" would start with a comma.
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// Leading zeros are dropped before grouping, so "001234" with negative set gives "-1,234". No
// digits, or nothing but zeros, gives "0" without a sign, so "-0.5" cut to "0" is not shown as
// "-0".
QString signed_grouped(bool negative, QString digits)
{
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.isEmpty() || digits == QLatin1String("0"))
        return QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QString()) + group_thousands(digits);
}

// Cuts toward zero, so -1234.9 gives "-1,234" and -0.7 gives "0". Format 'f' with no decimals
// keeps large values out of exponent notation, whose characters the grouping would take for
// digits.
QString from_double(double value)
{
    const double whole = std::trunc(value);
    return signed_grouped(whole < 0, QString::number(std::fabs(whole), 'f', 0));
}
} // namespace

TopMainBar::TopMainBar(QWidget* parent) : QWidget(parent), parent_window(parent)
{
    setObjectName(QStringLiteral("top_main_bar"));
    setFixedHeight(40);
    setAttribute(Qt::WA_StyledBackground, true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo_label"));
    logo->setPixmap(QPixmap(resource_path(QStringLiteral("img/logo.png")))
                        .scaled(120, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo);

    auto* version = new QLabel(QStringLiteral("v") + APP_VERSION, this);
    version->setObjectName(QStringLiteral("version_label"));
    layout->addWidget(version);

    layout->addStretch();

    // Placeholder text until the first set_user_data.
    member_label = new QLabel(QStringLiteral("회원명 잔액표시"), this);
    member_label->setObjectName(QStringLiteral("member_label"));
    // The name comes from the service; it is shown as it is, never as markup.
    member_label->setTextFormat(Qt::PlainText);
    layout->addWidget(member_label);

    refresh_button = new QPushButton(this);
    refresh_button->setObjectName(QStringLiteral("refresh_button"));
    refresh_button->setFixedSize(24, 24);
    refresh_button->setToolTip(QStringLiteral("잔액 새로고침"));
    refresh_button->setCursor(Qt::PointingHandCursor);
    connect(refresh_button, &QPushButton::clicked, this, &TopMainBar::get_post_money);
    layout->addWidget(refresh_button);

    layout->addSpacing(30);

    minimize_button = make_title_icon_button(QStringLiteral("img/minibtn.png"), this);
    minimize_button->setObjectName(QStringLiteral("minimize_button"));
    // TopMainBar::showMinimized hides the QWidget function of the same name and minimises the
    // parent window, not the bar.
    connect(minimize_button, &QPushButton::clicked, this, &TopMainBar::showMinimized);
    layout->addWidget(minimize_button);

    close_button = make_title_icon_button(QStringLiteral("img/closebtn.png"), this);
    close_button->setObjectName(QStringLiteral("close_button"));
    connect(close_button, &QPushButton::clicked, this, &TopMainBar::close_app);
    layout->addWidget(close_button);
}

QString TopMainBar::format_balance(const QVariant& money)
{
    // The cast to int is needed because QVariant::Type has no enumerator for Float, while
    // QMetaType has.
    switch (static_cast<int>(money.type())) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return signed_grouped(money.toLongLong() < 0, QString::number(std::llabs(money.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return signed_grouped(false, QString::number(money.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and infinity leave the switch and end up as their own text, since the check further
        // down refuses them as well.
        if (std::isfinite(money.toDouble()))
            return from_double(money.toDouble());
        break;
    default:
        break;
    }
    const QString text = money.toString().trimmed();
    // Plain decimals are cut on their digits, so no size of balance loses precision.
    static const QRegularExpression decimal(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const auto m = decimal.match(text);
    // The pattern also matches "", "+" and ".", so at least one digit is required on either side
    // of the point. ".5" passes with an empty whole part and becomes "0"; "-1234.99" becomes
    // "-1,234".
    if (m.hasMatch() && (!m.captured(2).isEmpty() || !m.captured(3).isEmpty()))
        return signed_grouped(m.captured(1) == QLatin1String("-"), m.captured(2));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok && std::isfinite(value))
        return from_double(value);
    return text;
}

// The defaults stand in only for absent keys. A key that is present with a null value gives an
// empty text.
QString TopMainBar::balance_text(const QVariantMap& record)
{
    const QString name = record.contains(QStringLiteral("company")) ? record.value(QStringLiteral("company")).toString()
                                                                    : QStringLiteral("회원명");
    const QVariant money = record.contains(QStringLiteral("money")) ? record.value(QStringLiteral("money"))
                                                                    : QVariant(QStringLiteral("0"));
    // Both values go into one arg call, so a "%2" inside the name is not replaced by the balance.
    return QStringLiteral("%1님의 잔액 : %2 원").arg(name, format_balance(money));
}

// Replaces the whole record, so the next refresh takes its usercode from the one given here.
void TopMainBar::set_user_data(const QVariantMap& record)
{
    user_data = record;
    // The cast gives null when the parent is no MainWindow, and the content or its panel may be
    // absent too; then only the label is updated.
    auto* window = qobject_cast<MainWindow*>(parent_window);
    if (MessagePanelRight* panel = window && window->main_content ? window->main_content->right_panel : nullptr) {
        panel->money = record.contains(QStringLiteral("money")) ? record.value(QStringLiteral("money"))
                                                                : QVariant(QStringLiteral("0"));
        panel->update_status_info();
    }
    member_label->setText(balance_text(record));
}

// Every early return leaves the old record and label in place. A missing usercode and a refused
// request show a warning box; connection and format errors are only logged.
void TopMainBar::get_post_money()
{
    const QString usercode = user_data.value(QStringLiteral("usercode")).toString().trimmed();
    if (usercode.isEmpty()) {
        show_custom_warning(QStringLiteral("잔액 받아오기 usercode error"));
        return;
    }

    // On purpose outside every session: the request must carry no session cookie.
    HttpSession session;
    QString error;
    const auto reply =
        session.post_form(QUrl(HOME_URL + QStringLiteral("/flatformconn/member.php")),
                          {{QStringLiteral("mode"), QStringLiteral("info")}, {QStringLiteral("usercode"), usercode}},
                          service_headers(), kBalanceTimeoutMs, &error);

    const QString connect_failed = QStringLiteral("잔액받아오기 서버 연결에 실패했습니다.\n\n");
    if (!reply) {
        log_error(connect_failed + error);
        return;
    }
    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply->body, &parse_error);
    // Parsing comes before the status check, so an error page that is not JSON is logged here
    // instead of showing the warning box.
    if (parse_error.error != QJsonParseError::NoError || !doc.isObject()) {
        log_error(connect_failed + (parse_error.error != QJsonParseError::NoError
                                        ? parse_error.errorString()
                                        : QStringLiteral("reply is not a JSON object")));
        return;
    }
    const QJsonObject obj = doc.object();
    // Both the HTTP status and the code in the body must be 200, and the code must be a JSON
    // number: the string "200" counts as a failure.
    if (reply->status != 200 || !obj.value(QStringLiteral("code")).isDouble() ||
        obj.value(QStringLiteral("code")).toDouble() != 200) {
        show_custom_warning(QStringLiteral("잔액 받아오기 실패"));
        log_warning(QStringLiteral("잔액 받아오기 실패 : ") + usercode);
        return;
    }
    const QJsonValue myinfo = obj.value(QStringLiteral("myinfo"));
    if (!myinfo.isObject()) {
        log_error(connect_failed + QStringLiteral("reply has no myinfo"));
        return;
    }
    set_user_data(myinfo.toObject().toVariantMap());
}

void TopMainBar::close_app()
{
    if (parent_window)
        parent_window->close();
}

void TopMainBar::showMinimized()
{
    if (parent_window)
        parent_window->showMinimized();
}

// The mouse handlers accept their events, so a drag on the bar does not reach the parent widget as
// well.
void TopMainBar::mousePressEvent(QMouseEvent* event)
{
    drag_.press(event);
    event->accept();
}

void TopMainBar::mouseMoveEvent(QMouseEvent* event)
{
    drag_.move(event, parent_window);
    event->accept();
}

void TopMainBar::mouseReleaseEvent(QMouseEvent* event)
{
    drag_.release();
    event->accept();
}
