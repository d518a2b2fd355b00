/*
 * Turns the JSON of a send request into a stored, paid job. process_send first runs its checks
 * from message type to split settings, and a failed one returns through refuse before anything is
 * written. It then gives each recipient one status, derives the counts and cost from those, and in
 * a single transaction charges the account, stores the job and its messages, and optionally adds
 * contacts. text_for_recipient is separate: it builds a recipient's text from the content of a
 * typed job.
 */
#include "send_job.h"

#include "db.h"
#include "euckr_length.h"
#include "json_writer.h"
#include "text_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <ctime>
#include <unordered_set>
#include <vector>

namespace {

constexpr int64_t max_recipients = 1000000;

SendOutcome refuse(int code, std::string msg)
{
    SendOutcome o;
    o.code = code;
    o.msg = std::move(msg);
    return o;
}

// Accepts a string or a number, since either may arrive for a field; a number loses its fraction,
// so 9.7 becomes "9". A missing key or another type gives an empty string, which callers treat as
// "not given".
std::string str(const QJsonObject& obj, const char* key)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isString())
        return v.toString().toStdString();
    if (v.isDouble())
        return std::to_string(static_cast<int64_t>(v.toDouble()));
    return {};
}

// An index past the end gives an empty string, so a names list shorter than the phone list is
// allowed.
std::string item_text(const QJsonArray& arr, int i)
{
    if (i >= arr.size())
        return {};
    const QJsonValue v = arr.at(i);
    return v.isString() ? v.toString().toStdString() : std::string();
}

// "2024-05-01", "09", "30" -> time_t in local time, or -1.
std::time_t parse_reservation(const std::string& date, const std::string& hour, const std::string& minute)
{
    // The lengths are fixed, so the hour must be sent as "09"; a JSON number 9 reaches here as "9"
    // and is refused.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || hour.size() != 2 || minute.size() != 2)
        return -1;
    const auto y = parse_int(date.substr(0, 4));
    const auto m = parse_int(date.substr(5, 2));
    const auto d = parse_int(date.substr(8, 2));
    const auto h = parse_int(hour);
    const auto mi = parse_int(minute);
    if (!y || !m || !d || !h || !mi || *m < 1 || *m > 12 || *d < 1 || *d > 31 || *h < 0 || *h > 23 || *mi < 0 ||
        *mi > 59)
        return -1;
    std::tm tm{};
    tm.tm_year = static_cast<int>(*y - 1900);
    tm.tm_mon = static_cast<int>(*m - 1);
    tm.tm_mday = static_cast<int>(*d);
    tm.tm_hour = static_cast<int>(*h);
    tm.tm_min = static_cast<int>(*mi);
    // Lets the C library decide whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime normalises 2024-02-31 into March; such a date is not a real one.
    if (tm.tm_mday != *d || tm.tm_mon != *m - 1)
        return -1;
    return t;
}

} // namespace

// The checks run in a fixed order and the first failure decides the reply. Balance comes last
// because the cost is known only after the recipients are sorted.
SendOutcome process_send(Db& db, const Account& account, const std::string& json_text, const std::string& user_agent)
{
    QJsonParseError err{};
    // fromRawData wraps the caller's bytes without copying them, so json_text must stay unchanged
    // while it is parsed.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(json_text.data(), static_cast<int>(json_text.size())), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(400, "발송 데이터 형식이 올바르지 않습니다.");
    const QJsonObject data = doc.object();

    const QJsonValue type_value = data.value(QLatin1String("msgtype"));
    // Zero stands for "unusable" and falls to the range check below. A fractional number such as
    // 1.5 also becomes 0, because toInt returns its default for values that are not whole.
    int msgtype = 0;
    if (type_value.isDouble())
        msgtype = type_value.toInt();
    else if (type_value.isString())
        msgtype = static_cast<int>(parse_int(type_value.toString().toStdString()).value_or(0));
    if (msgtype < 1 || msgtype > 3)
        return refuse(400, "메시지 유형이 올바르지 않습니다.");

    const FieldList dealer = dealerinfo_of(db, account.id);
    const char* view_key = msgtype == 1 ? "view_sms" : msgtype == 2 ? "view_lms" : "view_mms";
    // Only the exact value "N" blocks a type.
    if (field_value(dealer, view_key) == "N")
        return refuse(403, "사용할 수 없는 메시지 유형입니다.");

    const std::string sender = phone_digits(str(data, "sendernum"));
    if (sender.empty() || !is_registered_sender(db, account.id, sender))
        return refuse(400, "등록되지 않은 발신번호입니다.\r\n발신번호를 등록한 후 이용해주세요.");

    const QJsonArray phones = data.value(QLatin1String("phone")).toArray();
    const QJsonArray names = data.value(QLatin1String("name")).toArray();
    const QJsonArray merged = data.value(QLatin1String("msgcontents")).toArray();
    if (phones.isEmpty())
        return refuse(400, "수신번호가 없습니다.");
    if (phones.size() > max_recipients)
        return refuse(413, "한 번에 최대 1,000,000건까지 발송할 수 있습니다.");
    // Merged texts are matched to phones by position, so the two lists must be equally long. An
    // empty merged list means a typed message.
    if (!merged.isEmpty() && merged.size() != phones.size())
        return refuse(400, "머지 메시지 수와 수신번호 수가 일치하지 않습니다.");

    const std::string content = str(data, "msgcontent");
    const std::string title = str(data, "msgtitle");
    if (content.empty() && merged.isEmpty())
        return refuse(400, "문자 내용이 없습니다.");
    // What goes out is the typed text, or each merged message in its place; each must fit the type.
    const size_t limit = msgtype == 1 ? 90 : 2000;
    // Without merged texts the loop starts at -1 and runs once, for the typed content. With three
    // of them it runs for 0, 1 and 2, and the reply counts from 1, so index 2 is reported as the
    // third message.
    for (int i = merged.isEmpty() ? -1 : 0; i < merged.size(); ++i) {
        const std::string text = i < 0 ? content : item_text(merged, i);
        const std::string which = i < 0 ? std::string() : std::to_string(i + 1) + "번째 메시지: ";
        const std::optional<size_t> length = euckr_length(text);
        if (!length)
            return refuse(400, which + "문자로 보낼 수 없는 글자가 포함되어 있습니다.");
        if (*length > limit)
            return refuse(400, which + "메시지 내용이 " + std::to_string(limit) + "바이트를 초과합니다.");
    }

    std::string images;
    if (msgtype == 3) {
        int attached = 0;
        for (const char* key : {"imgfilename1", "imgfilename2", "imgfilename3"}) {
            const std::string name = str(data, key);
            // Once a name is stored, each later slot adds a separator even when it is empty: a,
            // none, c gives "a||c", while none, b, none gives "b|".
            if (!images.empty())
                images.push_back('|');
            images += name;
            if (name.empty())
                continue;
            // The account is part of the condition, so a file name belonging to another account
            // counts as not found.
            auto st = db.prepare("SELECT 1 FROM images WHERE account_id = ? AND filename = ?");
            st.bind(1, account.id).bind(2, name);
            if (!st.step())
                return refuse(400, "첨부 이미지를 찾을 수 없습니다.\r\n이미지를 다시 첨부해주세요.");
            ++attached;
        }
        if (attached == 0)
            return refuse(400, "이미지를 첨부해주세요.");
    }

    std::optional<std::string> reserv;
    if (str(data, "reservcheck") == "Y") {
        const std::string date = str(data, "reservdate");
        const std::string hour = str(data, "reservhour");
        const std::string minute = str(data, "reservmin");
        const std::time_t when = parse_reservation(date, hour, minute);
        if (when < 0)
            return refuse(400, "예약 일시가 올바르지 않습니다.");
        // The chosen time has no seconds, so the current minute already lies in the past. The 60
        // seconds keep it usable: at 09:30:45 a reservation for 09:30 passes and one for 09:29 is
        // refused.
        if (when < std::time(nullptr) - 60)
            return refuse(400, "예약 일시는 현재 시각 이후로 지정해주세요.");
        reserv = date + " " + hour + ":" + minute;
    }

    std::optional<int64_t> split_min, split_man;
    if (str(data, "splitcheck") == "Y") {
        if (field_value(dealer, "use_split") == "N")
            return refuse(403, "분할 발송을 사용할 수 없는 계정입니다.");
        split_min = parse_int(str(data, "splitmin"));
        split_man = parse_int(str(data, "splitman"));
        if (!split_min || !split_man || *split_min < 1 || *split_man < 1)
            return refuse(400, "분할 발송 설정이 올바르지 않습니다.\r\n분 간격과 발송 인원을 확인해주세요.");
    }

    const bool allow_same = str(data, "allowphone") == "Y";
    const bool add_diary = str(data, "adddiary") == "Y";

    // Loaded once into a set, so the loop over up to a million recipients needs no query for each.
    std::unordered_set<std::string> denied;
    {
        auto st = db.prepare("SELECT phone FROM denylist WHERE account_id = ?");
        st.bind(1, account.id);
        while (st.step())
            denied.insert(st.text(0));
    }

    SendOutcome out;
    out.total = phones.size();
    std::vector<std::string> digits(static_cast<size_t>(phones.size()));
    // Each recipient starts as ok, and the loop below changes only those that fail a test.
    std::vector<RecipientStatus> status(digits.size(), RecipientStatus::ok);
    std::unordered_set<std::string> seen;
    seen.reserve(digits.size() * 2);
    for (int i = 0; i < phones.size(); ++i) {
        const size_t k = static_cast<size_t>(i);
        digits[k] = phone_digits(item_text(phones, i));
        RecipientStatus& s = status[k];
        // The first matching test wins, so each recipient is counted once and the failures add up.
        // With repeats not allowed, a denied number listed twice is denyphone the first time and
        // samenumber the second. Numbers failing the mobile test never enter the seen set, so
        // repeats of them all count as notnumber.
        if (!is_mobile_digits(digits[k])) {
            s = RecipientStatus::notnumber;
            ++out.notnumber;
        } else if (!allow_same && !seen.insert(digits[k]).second) {
            s = RecipientStatus::samenumber;
            ++out.samenumber;
        } else if (denied.count(digits[k])) {
            s = RecipientStatus::denyphone;
            ++out.denyphone;
        } else if (!merged.isEmpty() && item_text(merged, i).empty()) {
            s = RecipientStatus::other;
            ++out.other;
        }
    }
    out.fail = out.samenumber + out.notnumber + out.denyphone + out.other;
    out.sent = out.total - out.fail;
    // Only recipients left as ok are charged: 5 phones with 2 failures at a price of 2000 cost
    // 6000.
    out.cost = out.sent * account.price_of(msgtype);
    out.reserved = reserv.has_value();

    Transaction tx(db);
    // The balance test and the subtraction are one statement, so two sends at the same moment
    // cannot both spend the same money. The account passed in may hold an older balance and is not
    // consulted for this. When nobody is left to send to, the cost is 0 and the job is still
    // stored.
    db.prepare("UPDATE accounts SET money = money - ? WHERE id = ? AND money >= ?")
        .bind(1, out.cost)
        .bind(2, account.id)
        .bind(3, out.cost)
        .run();
    // No changed row means the balance was too low. Returning here leaves the transaction
    // uncommitted.
    if (db.changes() != 1)
        return refuse(402, "잔액이 부족합니다.\r\n충전 후 다시 이용해주세요.");

    db.prepare("INSERT INTO jobs(account_id, msgtype, sender, title, content, merged, reserv, split_min, split_man, "
               "images, total, sent, samenumber, notnumber, denyphone, other, cost, user_agent, created) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, account.id)
        .bind(2, msgtype)
        .bind(3, sender)
        .bind(4, title)
        .bind(5, content)
        .bind(6, merged.isEmpty() ? 0 : 1)
        .bind_optional(7, reserv)
        .bind_optional(8, split_min)
        .bind_optional(9, split_man)
        .bind(10, images)
        .bind(11, out.total)
        .bind(12, out.sent)
        .bind(13, out.samenumber)
        .bind(14, out.notnumber)
        .bind(15, out.denyphone)
        .bind(16, out.other)
        .bind(17, out.cost)
        .bind(18, user_agent)
        .bind(19, local_timestamp())
        .run();
    // Read before the message inserts, which need it as their job_id.
    out.job_id = db.last_insert_id();

    auto insert =
        db.prepare("INSERT INTO messages(job_id, seq, phone, name, content, status) VALUES(?, ?, ?, ?, ?, ?)");
    // Failed recipients are stored too, with their status; seq is the position in the request,
    // counted from 0.
    for (size_t k = 0; k < digits.size(); ++k) {
        const int i = static_cast<int>(k);
        insert.bind(1, out.job_id).bind(2, static_cast<int64_t>(k)).bind(3, digits[k]).bind(4, item_text(names, i));
        // Null says that the text is the job's content, which avoids a copy for each recipient.
        if (merged.isEmpty())
            insert.bind_null(5);
        else
            insert.bind(5, item_text(merged, i));
        insert.bind(6, static_cast<int>(status[k]));
        insert.run();
    }

    if (add_diary) {
        std::unordered_set<std::string> known;
        auto st = db.prepare("SELECT phone FROM contacts WHERE account_id = ?");
        st.bind(1, account.id);
        while (st.step())
            known.insert(st.text(0));
        // Finishes the read of contacts before rows are added to that table.
        st.reset();
        auto add = db.prepare("INSERT INTO contacts(account_id, name, phone) VALUES(?, ?, ?)");
        for (size_t k = 0; k < digits.size(); ++k) {
            // The set holds saved phones and grows with each one added, so a number repeated in
            // the job becomes one contact. New contacts get no group and empty memos.
            if (status[k] != RecipientStatus::ok || !known.insert(digits[k]).second)
                continue;
            add.bind(1, account.id).bind(2, item_text(names, static_cast<int>(k))).bind(3, digits[k]);
            add.run();
        }
    }

    // Read inside the transaction, so the reply shows the balance this charge left, not one
    // changed by a later send.
    auto money = db.prepare("SELECT money FROM accounts WHERE id = ?");
    money.bind(1, account.id);
    money.step();
    out.money_after = money.int64(0);
    money.reset();
    tx.commit();
    out.msg = reserv ? "예약 발송이 등록되었습니다." : "발송 요청이 완료되었습니다.";
    return out;
}

std::string text_for_recipient(std::string_view content, std::string_view name)
{
    static constexpr std::string_view placeholder = "[이름]";
    std::string out;
    out.reserve(content.size());
    size_t from = 0;
    // The search continues in the original text, after the placeholder just replaced, so a name
    // that itself contains [이름] is not expanded again. With the name 민준, "[이름]님, [이름]" becomes
    // "민준님, 민준".
    for (size_t at = content.find(placeholder); at != std::string_view::npos; at = content.find(placeholder, from)) {
        out.append(content.substr(from, at - from)).append(name);
        from = at + placeholder.size();
    }
    // Adds what follows the last placeholder, or the whole text when there was none.
    out.append(content.substr(from));
    return out;
}
