/*
 * Builds address-book requests, reads the service's JSON replies, picks mobile recipients and
 * writes contacts to an xlsx file. Contact replies pass the same checks, accepted and then
 * contact_total, in each of three readers: Qt's for a page, simdjson's for a whole body, and
 * ContactReplyReader for a body still arriving. What a faster reader does not take goes to the
 * next: the piecewise one falls back to read_contact_reply, and that one to parse_contact_reply.
 * The streaming readers hand contacts to a callback as views, to be used only during the call.
 */
#include "lib/addressbook.h"

#include "lib/sheets/xlsx_writer.h"
#include "lib/thread/work_stop.h"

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
    // JSON numbers are doubles here: 3.0 passes the whole-number test and gives "3", while 2.5
    // goes to the general form below.
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Out of qint64's range, [-2^63, 2^63), the cast itself would be undefined.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
            d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        // 17 significant digits tell any double from its neighbours, at the price of forms like
        // 0.10000000000000001 for 0.1.
        return QString::number(d, 'g', 17);
    }
    // Null, booleans, lists and objects end here too, like a missing member.
    return QString();
}

// Whether a reply's object tells success: status 200 and `code` 200; otherwise *error (and *service_msg)
// say why.
bool accepted(const QJsonObject& obj, int status, QString* error, QString* service_msg)
{
    const QJsonValue code = obj.value(QLatin1String("code"));
    // A missing `code` is not a double and fails, and so does the text "200".
    if (status != 200 || !code.isDouble() || code.toDouble() != 200) {
        const QString msg = obj.value(QLatin1String("msg")).toString();
        // Optional, and written only on a refusal; after success the caller's string is unchanged.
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
        // Without an object there is no msg to quote, so the status is all that can be told, and
        // *service_msg is left alone.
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
        // 9.0e15 lies just below 2^53 (9007199254740992), up to which a double holds each whole
        // number exactly. The range is tested first, so the cast is defined.
        if (d >= 0 && d <= 9.0e15 && d == static_cast<double>(static_cast<qint64>(d)))
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        // Blanks around the digits are allowed; "12,000", an empty text or a value beyond qint64
        // clears ok.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok && n >= 0)
            return n;
    }
    return std::nullopt;
}

// The total of an accepted contact reply, whose info must be a list.
std::optional<qint64> contact_total(const QJsonObject& obj, bool info_is_list, QString* error)
{
    // Tested before the total, so a reply lacking both gets the same message from each reader.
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
    // simdjson converts its integers as well when asked for a double, so a `code` of 200 is a
    // double here, as accepted demands.
    double d = 0;
    if (e.get(d) == simdjson::SUCCESS)
        return d;
    bool b = false;
    if (e.get(b) == simdjson::SUCCESS)
        return b;
    // An empty list or object is enough to keep the kind and saves copying its content.
    if (e.is_array())
        return QJsonArray();
    if (e.is_object())
        return QJsonObject();
    return QJsonValue(QJsonValue::Null);
}

// A contact's field as text_of reads it; a number is written into scratch.
std::string_view field_text(simdjson::dom::element e, std::string& scratch)
{
    // A string's view points into the parser's memory and a number's into scratch, so both must
    // outlive the use of the result.
    std::string_view text;
    if (e.get(text) == simdjson::SUCCESS)
        return text;
    double d = 0;
    if (e.get(d) != simdjson::SUCCESS)
        return {};
    scratch = text_of(QJsonValue(d)).toStdString();
    return scratch;
}

// The order is that of the fields in ContactText and AddressContact: an index found here also
// picks the field and its scratch string, and the braces that build a contact rely on it.
constexpr std::array<std::string_view, 6> kContactKeys{"parentname", "midname", "name", "phone", "memo1", "memo2"};

// The index of key in kContactKeys, or its size.
size_t contact_key_index(std::string_view key)
{
    // The size comparison has to stay first: it keeps back() from being called on an empty key.
    size_t i = 0;
    // Most keys differ in length or in their last letter from all but one of the six.
    while (i < kContactKeys.size() &&
           (kContactKeys[i].size() != key.size() || kContactKeys[i].back() != key.back() || kContactKeys[i] != key))
        ++i;
    return i;
}

// A reply the fast reader does not take (not JSON, not an object, text Qt mends): read as parse_contact_reply
// reads it, so every reply gets the same answer either way.
std::optional<qint64> read_through_qt(const HttpReply& reply, const std::function<void(qint64)>& on_total,
                                      const std::function<bool(const ContactText&)>& each, QString* error)
{
    // The whole reply is checked before either callback runs, so a refused one reports no total
    // and no contacts.
    const auto page = parse_contact_reply(reply, error);
    if (!page)
        return std::nullopt;
    if (on_total)
        on_total(page->total);
    for (const AddressContact& c : page->info) {
        // These arrays own the bytes that the views passed to each point at.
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
    // Filled from the last digit backwards: 1012345678 uses up its ten digits and the leftmost
    // place gets '0', giving "01012345678".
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
    // Only type 2 sends the group code; for other types the argument is ignored.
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
        // An item that is not an object becomes an empty one here and fails on its first key. One
        // incomplete group refuses the whole list.
        const QJsonObject g = v.toObject();
        for (const char* key : {"groupcode", "groupname", "usercount"}) {
            // Only presence counts: a member that is null passes and becomes "".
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
        // More lenient than for groups: a missing field reads as "", and an item that is not an
        // object still gives a blank contact, so positions in the list are kept.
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
    // get fails both for broken JSON and for a top level that is not an object; the fallback then
    // words the error.
    simdjson::dom::object top;
    if (parser.parse(reply.body.constData(), size_t(reply.body.size())).get(top) != simdjson::SUCCESS)
        return read_through_qt(reply, on_total, each, error);
    // Of a key given twice the last counts, as with Qt's reader.
    QJsonObject head;
    simdjson::dom::array info;
    bool info_is_list = false;
    // All members are gathered before anything is judged, because info may stand before `code` or
    // total.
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
    // One string per field: with a single one, a numeric phone would overwrite the text of a
    // numeric name in the same contact.
    std::array<std::string, 6> scratch;
    for (const simdjson::dom::element item : info) {
        // Starts empty for each contact, so a missing field does not keep its predecessor's text.
        // An item that is not an object is handed on blank, as Qt's reader does.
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
        // Stopping early is no error: the reply was sound and its total is still returned.
        if (!each({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]}))
            break;
    }
    return total;
}

namespace {

// Units of a reply that has not come whole are read again once it has grown by at least their size so far,
// so a unit spread over many small pieces is still read in linear time.
constexpr int kMinRetryBytes = 4096;

using json_scan::Step;

// More means the bytes ran out, Refused that another character stands there. p may have moved over
// blanks in both cases, so a caller keeps its position only on Done.
Step expect(const char*& p, const char* end, char c)
{
    p = json_scan::skip_blanks(p, end);
    if (p == end)
        return Step::More;
    if (*p != c)
        return Step::Refused;
    ++p;
    return Step::Done;
}

// A member's key and colon at p.
Step member_key(const char*& p, const char* end, std::string_view* key, std::string& scratch)
{
    p = json_scan::skip_blanks(p, end);
    if (p == end)
        return Step::More;
    if (*p != '"')
        return Step::Refused;
    const Step s = json_scan::string(p, end, key, scratch);
    if (s != Step::Done)
        return s;
    return expect(p, end, ':');
}

// A head member's value at p as head_value gives it.
Step head_member_value(const char*& p, const char* end, std::string& scratch, QJsonValue* value)
{
    p = json_scan::skip_blanks(p, end);
    if (p == end)
        return Step::More;
    const char c = *p;
    const char* start = p;
    if (c == '"') {
        std::string_view text;
        const Step s = json_scan::string(p, end, &text, scratch);
        if (s == Step::Done)
            *value = QString::fromUtf8(text.data(), int(text.size()));
        return s;
    }
    if (c >= '0' && c <= '9') {
        int64_t n = 0;
        const Step s = json_scan::whole_number(p, end, &n);
        if (s == Step::Done)
            *value = double(n);
        return s;
    }
    // Afterwards p is behind the value, so its kind is told from the first character, noted
    // before.
    const Step s = json_scan::skip_value(p, end);
    if (s != Step::Done)
        return s;
    if (c == '[')
        *value = QJsonArray();
    else if (c == '{')
        *value = QJsonObject();
    else if (c == 'n')
        *value = QJsonValue(QJsonValue::Null);
    else
        *value = *start == 't';
    return Step::Done;
}

} // namespace

ContactReplyReader::ContactReplyReader(std::function<void(qint64)> on_total,
                                       std::function<bool(const ContactText&)> each, std::function<void()> restart)
    : on_total_(std::move(on_total)), each_(std::move(each)), restart_(std::move(restart))
{
}

// The piece is kept even after a refusal, since finish then reads the whole body again.
void ContactReplyReader::feed(const QByteArray& piece)
{
    body_.append(piece);
    if (!refused_ && body_.size() >= next_try_)
        read_on();
}

void ContactReplyReader::read_on()
{
    // Pointers are made anew on each call because append may move the bytes; only the offset pos_
    // lasts between calls, and it advances by whole units.
    const char* begin = body_.constData();
    const char* end = begin + body_.size();
    while (state_ != State::End) {
        const char* p = begin + pos_;
        const Step s = read_unit(p, end);
        if (s == Step::Refused) {
            // Final for this pass: feed only collects from now on, and finish turns to the full
            // reader.
            refused_ = true;
            return;
        }
        if (s == Step::More) {
            // With 10000 bytes of which 9000 are read, 1000 are open and the next try waits for
            // 14096. With 2000 read, 8000 are open and it waits for 18000.
            next_try_ = qint64(body_.size()) + qMax(kMinRetryBytes, body_.size() - pos_);
            return;
        }
        pos_ = int(p - begin);
    }
    // Nothing but blanks may follow.
    const char* p = json_scan::skip_blanks(begin + pos_, end);
    // Pieces arriving after the end come here as well, so anything but blanks behind the closing
    // brace refuses the reply even then.
    pos_ = int(p - begin);
    refused_ = p != end;
}

Step ContactReplyReader::expect_then(const char*& p, const char* end, char c, State next)
{
    const Step s = expect(p, end, c);
    if (s == Step::Done)
        state_ = next;
    return s;
}

// Reads one unit: the opening brace, a head member, a contact or the closing brace. state_ changes
// only when the unit is complete, so after More the same unit is read again from its start.
Step ContactReplyReader::read_unit(const char*& p, const char* end)
{
    switch (state_) {
    case State::Begin:
        return expect_then(p, end, '{', State::HeadFirst);
    case State::HeadFirst:
    case State::HeadNext:
        return head_member(p, end);
    case State::InfoFirst: {
        const char* q = json_scan::skip_blanks(p, end);
        if (q == end)
            return Step::More;
        // An empty list is accepted only directly after '['. After a comma InfoNext demands a
        // contact, so a trailing comma is refused.
        if (*q == ']') {
            p = q + 1;
            state_ = State::AfterInfo;
            return Step::Done;
        }
        return contact(p, end);
    }
    case State::InfoNext:
        return contact(p, end);
    case State::AfterInfo:
        // Members after the contacts could still change the head: those replies are read whole.
        return expect_then(p, end, '}', State::End);
    case State::End:
        break;
    }
    return Step::Done;
}

Step ContactReplyReader::head_member(const char*& p, const char* end)
{
    std::string_view key;
    Step s = member_key(p, end, &key, scratch_[6]);
    if (s != Step::Done)
        return s;
    // The contacts are handed on as they come, so `code` and total must stand before info;
    // otherwise the checks below refuse and the full reader takes over.
    if (key == "info") {
        s = expect(p, end, '[');
        if (s != Step::Done)
            return s;
        QString error;
        // The real status is not known while pieces arrive, so 200 is assumed here and finish
        // compares the true one. The error text is dropped, as the full reader words it again.
        if (!accepted(head_, 200, &error, nullptr))
            return Step::Refused;
        const auto total = contact_total(head_, true, &error);
        if (!total)
            return Step::Refused;
        total_ = *total;
        // Nothing after this point can ask for more bytes, so the total is reported once per pass
        // and before the first contact.
        if (on_total_)
            on_total_(total_);
        state_ = State::InfoFirst;
        return Step::Done;
    }
    const QString name = QString::fromUtf8(key.data(), int(key.size()));
    QJsonValue value;
    s = head_member_value(p, end, scratch_[7], &value);
    if (s != Step::Done)
        return s;
    // A reply without contacts, or one that ends here, is left to the full reader.
    s = expect(p, end, ',');
    if (s != Step::Done)
        return s;
    // insert replaces an earlier value, so the last of two equal keys counts here too.
    head_.insert(name, value);
    state_ = State::HeadNext;
    return Step::Done;
}

Step ContactReplyReader::contact(const char*& p, const char* end)
{
    Step s = expect(p, end, '{');
    if (s != Step::Done)
        return s;
    // Local to one attempt: if the contact is cut off, the fields found so far are dropped and
    // read again with the next try.
    std::array<std::string_view, 6> fields{};
    const char* q = json_scan::skip_blanks(p, end);
    if (q == end)
        return Step::More;
    if (*q == '}') {
        p = q + 1;
    } else {
        for (;;) {
            std::string_view key;
            s = member_key(p, end, &key, scratch_[6]);
            if (s != Step::Done)
                return s;
            const size_t i = contact_key_index(key);
            p = json_scan::skip_blanks(p, end);
            if (p == end)
                return Step::More;
            // Members the export and the picker do not use are passed over, whatever their value.
            if (i == kContactKeys.size()) {
                s = json_scan::skip_value(p, end);
            } else if (*p == '"') {
                s = json_scan::string(p, end, &fields[i], scratch_[i]);
            } else if (*p >= '0' && *p <= '9') {
                // As text_of writes a whole number.
                int64_t n = 0;
                s = json_scan::whole_number(p, end, &n);
                scratch_[i] = std::to_string(n);
                // The view points into the field's own scratch string, which stays unchanged until
                // a later number or string for the same field.
                fields[i] = scratch_[i];
            } else {
                s = json_scan::skip_value(p, end);
                // Clears what an earlier member of the same key left, so null after a text gives
                // "" as in the other readers.
                fields[i] = {};
            }
            if (s != Step::Done)
                return s;
            p = json_scan::skip_blanks(p, end);
            if (p == end)
                return Step::More;
            if (*p == '}') {
                ++p;
                break;
            }
            if (*p != ',')
                return Step::Refused;
            ++p;
        }
    }
    // The separator belongs to the unit. The contact is handed over only once it is seen, so a
    // contact at the end of a piece is not handed over twice.
    p = json_scan::skip_blanks(p, end);
    if (p == end)
        return Step::More;
    if (*p != ',' && *p != ']')
        return Step::Refused;
    state_ = *p == ',' ? State::InfoNext : State::AfterInfo;
    ++p;
    // Once each_ says false no more contacts are handed over, but reading goes on, so finish can
    // still tell whether the reply was sound.
    if (handing_)
        handing_ = each_({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
    return Step::Done;
}

// Call once, after the last piece: the body is moved out here. Returns the total, or nullopt with
// *error from the full reader.
std::optional<qint64> ContactReplyReader::finish(int status, QString* error)
{
    // The retry threshold may have held back the last bytes, so they are tried now whatever their
    // number.
    if (!refused_ && state_ != State::End)
        read_on();
    // A reply read to its end under another status still goes to the full reader, which turns the
    // status into the error.
    if (!refused_ && state_ == State::End && status == 200)
        return total_;
    // The full reader reports the total and the contacts from the start again; without this call
    // the receiver would keep those it already took and have them twice.
    if (restart_)
        restart_();
    HttpReply whole;
    whole.status = status;
    whole.body = std::move(body_);
    body_.clear();
    return read_contact_reply(whole, on_total_, each_, error);
}

qint64 page_count(qint64 total, int scale)
{
    // Rounds up: 101 contacts at 50 a page give 150 / 50 = 3, 100 give 149 / 50 = 2, and none give
    // 0. A scale of zero or less yields 0 instead of a division by zero.
    return scale > 0 ? (total + scale - 1) / scale : 0;
}

qint64 first_row_number(qint64 total, int page, int scale)
{
    // Rows are numbered downwards from the total and pages count from 1: of 101 rows at 50 a page,
    // page 3 starts with 101 - 100 = 1. The cast keeps the product in 64 bits.
    return total - static_cast<qint64>(page - 1) * scale;
}

RecipientPicker::RecipientPicker(int expected) : seen_(expected)
{
    out_.rows.reserve(expected);
}

// Counts each candidate, then each mobile number, and keeps a row for the first use of a number.
// Two contacts sharing a mobile and one landline give examined 3, valid 2 and one row, under the
// first contact's name. The name comes as a callable, so it is built only for a row that is kept.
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
    // The quick scan could not decide, so the full check does. Both ways record the number in
    // seen_, so a repeat is found whichever way its first use took.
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
    // Short ASCII numbers are widened on the stack, which spares a QString for each contact.
    // Longer ones and those with a byte of 0x80 or above are decoded as UTF-8 below.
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
    // "list.XLSX" stays as it is, while "list.xls" becomes "list.xls.xlsx".
    if (chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".xlsx");
}

QStringList address_export_headers()
{
    // Seven columns, in the order that address_export_rows and write_export_row fill; a change
    // here has to be made in both.
    return {QStringLiteral("번호"),   QStringLiteral("대분류"), QStringLiteral("중분류"), QStringLiteral("이름"),
            QStringLiteral("연락처"), QStringLiteral("메모1"),  QStringLiteral("메모2")};
}

QVector<QVariantList> address_export_rows(const ContactPage& page)
{
    QVector<QVariantList> rows;
    rows.reserve(page.info.size());
    // Starts from the service's total, not the length of the list, and counts down: a total of 3
    // numbers the rows 3, 2, 1.
    qint64 number = page.total;
    for (const AddressContact& c : page.info) {
        rows.push_back(
            {QVariant(number--), c.parentname, c.midname, c.name, format_phone_number(c.phone), c.memo1, c.memo2});
    }
    return rows;
}

namespace {

// One contact's row of the export; the row is left open.
bool write_export_row(XlsxRows& rows, qint64 number, const ContactText& c)
{
    const QByteArray phone = format_phone_number(QString::fromUtf8(c.phone.data(), int(c.phone.size()))).toUtf8();
    // The first cell that fails ends the chain, so the cells after it are not tried.
    return rows.number(0, double(number)) && rows.text(1, c.parentname) && rows.text(2, c.midname) &&
           rows.text(3, c.name) && rows.text(4, std::string_view(phone.constData(), size_t(phone.size()))) &&
           rows.text(5, c.memo1) && rows.text(6, c.memo2);
}

} // namespace

// The result is false both for a refused reply and for a failed write. *read tells them apart: it
// turns true once the reply itself proved sound, even if a row then failed.
bool write_address_export(const QString& path, const HttpReply& reply, bool* read, QString* error)
{
    *read = false;
    return write_xlsx_rows(
        path, address_export_headers(),
        [&](XlsxRows& rows) {
            // Set by the total callback, which runs before the first contact.
            qint64 number = 0;
            bool written = true;
            const auto total = read_contact_reply(
                reply, [&](qint64 total) { number = total; },
                [&](const ContactText& c) {
                    written = write_export_row(rows, number--, c);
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

// Writes rows while the reply is still arriving. They are provisional until finish has accepted
// the reply, so the position before the first one is kept for going back.
bool write_address_export(const QString& path, const ReplyFetch& fetch, bool* read, QString* error)
{
    *read = false;
    return write_xlsx_rows(
        path, address_export_headers(),
        [&](XlsxRows& rows) {
            const XlsxRows::Mark start = rows.mark();
            qint64 number = 0;
            bool written = true;
            bool stopped = false;
            // A row that cannot be written ends the writing, not the reading: whether the reply itself was
            // sound still decides what the user is told.
            ContactReplyReader reader([&](qint64 total) { number = total; },
                                      [&](const ContactText& c) {
                                          written = write_export_row(rows, number--, c);
                                          if (written)
                                              rows.end_row();
                                          // Asked at each contact, as one piece can hold many; the
                                          // fetch callback below asks again for each piece.
                                          stopped = stop_point_reached();
                                          return written && !stopped;
                                      },
                                      [&] {
                                          // Drops the rows of the abandoned pass and forgets its
                                          // write failure, since the full reader writes each row
                                          // anew. The row number needs no reset: the total
                                          // callback runs again.
                                          rows.rewind(start);
                                          written = true;
                                      });
            // The lambda returns false once a stop was asked for, not when a row failed: the
            // download then goes on so that the reply can be judged.
            const auto status = fetch([&](const QByteArray& piece, qint64, qint64) {
                reader.feed(piece);
                return !stopped && !stop_requested();
            });
            stop_point();
            if (!status) {
                // The failed download is what the user is told, not a row that could not be written before it.
                rows.rewind(start);
                return false;
            }
            // May read the whole body a second time and write its rows, hence another stop check
            // after it.
            const auto total = reader.finish(*status, error);
            stop_point();
            *read = total.has_value();
            return *read && written;
        },
        error);
}
