#include "lib/addressbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A text field of the service: strings as they are, numbers in their whole-number form, absent as "".
QString text_of(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    return QString();
}

// The JSON object of a successful reply, or nullopt with *error saying why.
std::optional<QJsonObject> accepted_object(const HttpReply& reply, QString* error, QString* service_msg)
{
    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parse_error);
    if (!doc.isObject()) {
        if (reply.status != 200)
            *error = QStringLiteral("HTTP %1").arg(reply.status);
        else
            *error = parse_error.error != QJsonParseError::NoError ? parse_error.errorString()
                                                                   : QStringLiteral("응답이 JSON 객체가 아닙니다");
        return std::nullopt;
    }
    const QJsonObject obj = doc.object();
    const QJsonValue code = obj.value(QLatin1String("code"));
    if (reply.status != 200 || !code.isDouble() || code.toDouble() != 200) {
        const QString msg = obj.value(QLatin1String("msg")).toString();
        if (service_msg)
            *service_msg = msg;
        *error = reply.status != 200 ? QStringLiteral("HTTP %1 %2").arg(reply.status).arg(msg)
                                     : QStringLiteral("code %1 %2").arg(text_of(code), msg);
        return std::nullopt;
    }
    return obj;
}

// A whole number given as a number or as its decimal text.
std::optional<qint64> whole_number(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d >= 0 && d <= 9.0e15 && d == static_cast<double>(static_cast<qint64>(d)))
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok && n >= 0)
            return n;
    }
    return std::nullopt;
}

} // namespace

FormFields address_group_fields(const QString& usercode, int type, const QString& groupcode)
{
    FormFields fields{{QStringLiteral("mode"), QStringLiteral("list")},
                      {QStringLiteral("type"), QString::number(type)},
                      {QStringLiteral("usercode"), usercode}};
    if (type == 2)
        fields.push_back({QStringLiteral("groupcode"), groupcode});
    return fields;
}

FormFields address_search_fields(const QString& usercode, const AddressQuery& query)
{
    return {{QStringLiteral("mode"), QStringLiteral("list")},
            {QStringLiteral("usercode"), usercode},
            {QStringLiteral("toptree"), query.toptree},
            {QStringLiteral("midtree"), query.midtree},
            {QStringLiteral("keyword"), query.keyword},
            {QStringLiteral("field"), query.field},
            {QStringLiteral("page"), QString::number(query.page)},
            {QStringLiteral("scale"), QString::number(query.scale)}};
}

std::optional<QVector<AddressGroup>> parse_group_reply(const HttpReply& reply, QString* error)
{
    const auto obj = accepted_object(reply, error, nullptr);
    if (!obj)
        return std::nullopt;
    const QJsonValue info = obj->value(QLatin1String("info"));
    if (!info.isArray()) {
        *error = QStringLiteral("응답에 info가 없습니다");
        return std::nullopt;
    }
    QVector<AddressGroup> groups;
    const QJsonArray list = info.toArray();
    groups.reserve(list.size());
    for (const QJsonValue& v : list) {
        const QJsonObject g = v.toObject();
        for (const char* key : {"groupcode", "groupname", "usercount"}) {
            if (!g.contains(QLatin1String(key))) {
                *error = QStringLiteral("그룹에 %1가 없습니다").arg(QLatin1String(key));
                return std::nullopt;
            }
        }
        groups.push_back({text_of(g.value(QLatin1String("groupcode"))), text_of(g.value(QLatin1String("groupname"))),
                          text_of(g.value(QLatin1String("usercount")))});
    }
    return groups;
}

std::optional<ContactPage> parse_contact_reply(const HttpReply& reply, QString* error, QString* service_msg)
{
    const auto obj = accepted_object(reply, error, service_msg);
    if (!obj)
        return std::nullopt;
    const QJsonValue info = obj->value(QLatin1String("info"));
    if (!info.isArray()) {
        *error = QStringLiteral("응답에 info가 없습니다");
        return std::nullopt;
    }
    const auto total = whole_number(obj->value(QLatin1String("total")));
    if (!total) {
        *error = QStringLiteral("응답에 total이 없습니다");
        return std::nullopt;
    }
    // Every page gets an entry in the page list: a total no address book reaches would hold the window.
    if (*total > ADDRESS_MAX_TOTAL) {
        *error = QStringLiteral("응답의 total이 범위를 벗어났습니다 (%1)").arg(*total);
        return std::nullopt;
    }
    ContactPage page;
    page.total = *total;
    const QJsonArray list = info.toArray();
    page.info.reserve(list.size());
    for (const QJsonValue& v : list) {
        const QJsonObject c = v.toObject();
        page.info.push_back({text_of(c.value(QLatin1String("parentname"))), text_of(c.value(QLatin1String("midname"))),
                             text_of(c.value(QLatin1String("name"))), text_of(c.value(QLatin1String("phone"))),
                             text_of(c.value(QLatin1String("memo1"))), text_of(c.value(QLatin1String("memo2")))});
    }
    return page;
}

qint64 page_count(qint64 total, int scale)
{
    return scale > 0 ? (total + scale - 1) / scale : 0;
}

qint64 first_row_number(qint64 total, int page, int scale)
{
    return total - static_cast<qint64>(page - 1) * scale;
}

PickedRecipients pick_recipients(const QVector<RecipientPair>& candidates)
{
    PickedRecipients out;
    QVector<RecipientPair> mobiles;
    mobiles.reserve(candidates.size());
    for (const RecipientPair& c : candidates) {
        ++out.examined;
        const QString phone = isMobile(c.second);
        if (phone == QLatin1String("not_mobile"))
            continue;
        mobiles.push_back({c.first, phone});
        ++out.valid;
    }
    out.rows = get_unique_numbers(mobiles);
    return out;
}

QString xlsx_file_name(const QString& chosen)
{
    if (chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".xlsx");
}

QStringList address_export_headers()
{
    return {QStringLiteral("번호"),   QStringLiteral("대분류"), QStringLiteral("중분류"), QStringLiteral("이름"),
            QStringLiteral("연락처"), QStringLiteral("메모1"),  QStringLiteral("메모2")};
}

QVector<QVariantList> address_export_rows(const ContactPage& page)
{
    QVector<QVariantList> rows;
    rows.reserve(page.info.size());
    qint64 number = page.total;
    for (const AddressContact& c : page.info) {
        rows.push_back(
            {QVariant(number--), c.parentname, c.midname, c.name, format_phone_number(c.phone), c.memo1, c.memo2});
    }
    return rows;
}
