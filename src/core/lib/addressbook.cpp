#include "lib/addressbook.h"

#include "lib/sheets/xlsx_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <simdjson.h>

#include <array>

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

// Whether a reply's object tells success: status 200 and `code` 200; otherwise *error (and *service_msg)
// say why.
bool accepted(const QJsonObject& obj, int status, QString* error, QString* service_msg)
{
    const QJsonValue code = obj.value(QLatin1String("code"));
    if (status != 200 || !code.isDouble() || code.toDouble() != 200) {
        const QString msg = obj.value(QLatin1String("msg")).toString();
        if (service_msg)
            *service_msg = msg;
        *error = status != 200 ? QStringLiteral("HTTP %1 %2").arg(status).arg(msg)
                               : QStringLiteral("code %1 %2").arg(text_of(code), msg);
        return false;
    }
    return true;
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
    QJsonObject obj = doc.object();
    if (!accepted(obj, reply.status, error, service_msg))
        return std::nullopt;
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

// The total of an accepted contact reply, whose info must be a list.
std::optional<qint64> contact_total(const QJsonObject& obj, bool info_is_list, QString* error)
{
    if (!info_is_list) {
        *error = QStringLiteral("응답에 info가 없습니다");
        return std::nullopt;
    }
    const auto total = whole_number(obj.value(QLatin1String("total")));
    if (!total) {
        *error = QStringLiteral("응답에 total이 없습니다");
        return std::nullopt;
    }
    // Every page gets an entry in the page list: a total no address book reaches would hold the window.
    if (*total > ADDRESS_MAX_TOTAL) {
        *error = QStringLiteral("응답의 total이 범위를 벗어났습니다 (%1)").arg(*total);
        return std::nullopt;
    }
    return total;
}

// A member of the reply's head as Qt's reader gives it; of a list or an object only its kind matters.
QJsonValue head_value(simdjson::dom::element e)
{
    std::string_view text;
    if (e.get(text) == simdjson::SUCCESS)
        return QString::fromUtf8(text.data(), int(text.size()));
    double d = 0;
    if (e.get(d) == simdjson::SUCCESS)
        return d;
    bool b = false;
    if (e.get(b) == simdjson::SUCCESS)
        return b;
    if (e.is_array())
        return QJsonArray();
    if (e.is_object())
        return QJsonObject();
    return QJsonValue(QJsonValue::Null);
}

// A contact's field as text_of reads it; a number is written into scratch.
std::string_view field_text(simdjson::dom::element e, std::string& scratch)
{
    std::string_view text;
    if (e.get(text) == simdjson::SUCCESS)
        return text;
    double d = 0;
    if (e.get(d) != simdjson::SUCCESS)
        return {};
    scratch = text_of(QJsonValue(d)).toStdString();
    return scratch;
}

constexpr std::array<std::string_view, 6> kContactKeys{"parentname", "midname", "name", "phone", "memo1", "memo2"};

// A reply the fast reader does not take (not JSON, not an object, text Qt mends): read as parse_contact_reply
// reads it, so every reply gets the same answer either way.
std::optional<qint64> read_through_qt(const HttpReply& reply, const std::function<void(qint64)>& on_total,
                                      const std::function<bool(const ContactText&)>& each, QString* error)
{
    const auto page = parse_contact_reply(reply, error);
    if (!page)
        return std::nullopt;
    if (on_total)
        on_total(page->total);
    for (const AddressContact& c : page->info) {
        const std::array<QByteArray, 6> utf8{c.parentname.toUtf8(), c.midname.toUtf8(), c.name.toUtf8(),
                                             c.phone.toUtf8(),      c.memo1.toUtf8(),   c.memo2.toUtf8()};
        auto view = [&](int i) { return std::string_view(utf8[i].constData(), size_t(utf8[i].size())); };
        if (!each({view(0), view(1), view(2), view(3), view(4), view(5)}))
            break;
    }
    return page->total;
}

// The phone's 11 digits, leading zero included.
QString mobile_digits(quint64 number)
{
    char d[11];
    for (int i = 10; i >= 0; --i) {
        d[i] = char('0' + number % 10);
        number /= 10;
    }
    return QString::fromLatin1(d, 11);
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
    const auto total = contact_total(*obj, info.isArray(), error);
    if (!total)
        return std::nullopt;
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

std::optional<qint64> read_contact_reply(const HttpReply& reply, const std::function<void(qint64)>& on_total,
                                         const std::function<bool(const ContactText&)>& each, QString* error)
{
    // Qt's reader takes 0.2 s and a tree of 100 MB for 100,000 contacts; this one a tenth of each.
    simdjson::dom::parser parser;
    simdjson::dom::object top;
    if (parser.parse(reply.body.constData(), size_t(reply.body.size())).get(top) != simdjson::SUCCESS)
        return read_through_qt(reply, on_total, each, error);
    // Of a key given twice the last counts, as with Qt's reader.
    QJsonObject head;
    simdjson::dom::array info;
    bool info_is_list = false;
    for (const simdjson::dom::key_value_pair member : top) {
        if (member.key == "info")
            info_is_list = member.value.get(info) == simdjson::SUCCESS;
        else
            head.insert(QString::fromUtf8(member.key.data(), int(member.key.size())), head_value(member.value));
    }
    if (!accepted(head, reply.status, error, nullptr))
        return std::nullopt;
    const auto total = contact_total(head, info_is_list, error);
    if (!total)
        return std::nullopt;
    if (on_total)
        on_total(*total);
    std::array<std::string, 6> scratch;
    for (const simdjson::dom::element item : info) {
        std::array<std::string_view, 6> fields{};
        simdjson::dom::object contact;
        if (item.get(contact) == simdjson::SUCCESS) {
            for (const simdjson::dom::key_value_pair member : contact) {
                for (size_t i = 0; i < kContactKeys.size(); ++i) {
                    if (member.key == kContactKeys[i]) {
                        fields[i] = field_text(member.value, scratch[i]);
                        break;
                    }
                }
            }
        }
        if (!each({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]}))
            break;
    }
    return total;
}

qint64 page_count(qint64 total, int scale)
{
    return scale > 0 ? (total + scale - 1) / scale : 0;
}

qint64 first_row_number(qint64 total, int page, int scale)
{
    return total - static_cast<qint64>(page - 1) * scale;
}

RecipientPicker::RecipientPicker(int expected) : seen_(expected)
{
    out_.rows.reserve(expected);
}

template <typename Name> void RecipientPicker::add_named(const Name& name, QStringView phone)
{
    ++out_.examined;
    quint64 number = 0;
    switch (mobile_number(phone, &number)) {
    case MobileScan::NotMobile:
        return;
    case MobileScan::Mobile:
        ++out_.valid;
        if (seen_.first_time_mobile(number))
            out_.rows.push_back({name(), mobile_digits(number)});
        return;
    case MobileScan::Unsure:
        break;
    }
    const QString mobile = isMobile(phone);
    if (mobile == QLatin1String("not_mobile"))
        return;
    ++out_.valid;
    QString digits;
    if (seen_.first_time(mobile, &digits))
        out_.rows.push_back({name(), digits});
}

void RecipientPicker::add(const QString& name, QStringView phone)
{
    add_named([&] { return name; }, phone);
}

void RecipientPicker::add(std::string_view name, std::string_view phone)
{
    const auto named = [name] { return QString::fromUtf8(name.data(), int(name.size())); };
    char16_t ascii[32];
    if (phone.size() <= std::size(ascii)) {
        size_t i = 0;
        for (; i < phone.size() && static_cast<unsigned char>(phone[i]) < 0x80; ++i)
            ascii[i] = char16_t(phone[i]);
        if (i == phone.size()) {
            add_named(named, QStringView(ascii, qsizetype(i)));
            return;
        }
    }
    add_named(named, QString::fromUtf8(phone.data(), int(phone.size())));
}

PickedRecipients pick_recipients(const QVector<RecipientPair>& candidates)
{
    RecipientPicker picker(candidates.size());
    for (const RecipientPair& c : candidates)
        picker.add(c.first, c.second);
    return picker.take();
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

bool write_address_export(const QString& path, const HttpReply& reply, bool* read, QString* error)
{
    *read = false;
    return write_xlsx_rows(
        path, address_export_headers(),
        [&](XlsxRows& rows) {
            qint64 number = 0;
            bool written = true;
            const auto total = read_contact_reply(
                reply, [&](qint64 total) { number = total; },
                [&](const ContactText& c) {
                    const QByteArray phone =
                        format_phone_number(QString::fromUtf8(c.phone.data(), int(c.phone.size()))).toUtf8();
                    written = rows.number(0, double(number--)) && rows.text(1, c.parentname) &&
                              rows.text(2, c.midname) && rows.text(3, c.name) &&
                              rows.text(4, std::string_view(phone.constData(), size_t(phone.size()))) &&
                              rows.text(5, c.memo1) && rows.text(6, c.memo2);
                    if (written)
                        rows.next_row();
                    return written;
                },
                error);
            *read = total.has_value();
            return *read && written;
        },
        error);
}
