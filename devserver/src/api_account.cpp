// login.php, member.php, sendphone.php and version.php.
#include "downloads.h"
#include "json_writer.h"
#include "seed.h"
#include "server.h"
#include "settings.h"

namespace {

// Shared by login and member, so the client gets the same fields from both. The level is a fixed
// value, not read from the account.
void write_myinfo(JsonWriter& w, const Account& a)
{
    // Numbers come back as text, as the service's database layer gives them.
    w.begin_object()
        .field("usercode", a.usercode)
        .field("userid", a.userid)
        .field("company", a.company)
        .field("money", format_won(a.money))
        .field("pay_sms", format_won(a.pay_sms))
        .field("pay_lms", format_won(a.pay_lms))
        .field("pay_mms", format_won(a.pay_mms))
        .field("email", a.email)
        .field("hp", a.hp)
        .field("level", "1")
        .field("regdate", a.regdate)
        .field("lastlogin", a.lastlogin)
        .end_object();
}

// The account named by the `usercode` field; replies with a refusal and gives nothing otherwise.
std::optional<Account> account_of(Call& call)
{
    const std::string code = trim(call.field("usercode"));
    // A missing code and an unknown one get the same answer; a disabled account gets 403 instead.
    // In each case the reply has already been sent, so a caller that receives nullopt must return
    // without replying again.
    if (code.empty()) {
        reply(call, 401, "회원 정보가 없습니다.\r\n다시 로그인해주세요.");
        return std::nullopt;
    }
    auto account = find_account_by_usercode(call.db, code);
    if (!account) {
        reply(call, 401, "회원 정보가 없습니다.\r\n다시 로그인해주세요.");
        return std::nullopt;
    }
    if (account->disabled) {
        reply(call, 403, "이용이 정지된 계정입니다.\r\n고객센터(1588-0000)로 문의해주세요.");
        return std::nullopt;
    }
    return account;
}

// Checks run from cheap to costly: the mode, then empty fields, then the password hash. The
// account is changed and a session created only once they have passed.
void login(Call& call)
{
    if (call.field("mode") != "login")
        return reply(call, 400, "잘못된 요청입니다.");
    const std::string userid = trim(call.field("userid"));
    // Unlike the ID, the password is not trimmed, because spaces may be part of it.
    const std::string userpw = call.field("userpw");
    if (userid.empty() || userpw.empty())
        return reply(call, 400, "아이디와 비밀번호를 입력해주세요.");
    const auto account = check_login(call.db, userid, userpw);
    if (!account)
        return reply(call, 401, "아이디 또는 비밀번호가 일치하지 않습니다.\r\n다시 확인해주세요.");
    // Tested after the password, so the suspended notice goes only to someone who knows it.
    if (account->disabled)
        return reply(call, 403, "이용이 정지된 계정입니다.\r\n고객센터(1588-0000)로 문의해주세요.");

    // Comes before the account is read again, so that lastlogin in the reply is the time of this
    // login. The copy from check_login still holds the earlier one.
    touch_lastlogin(call.db, account->id);
    const std::string sid = create_session(call.db, account->id);
    // The cookie has no expiry of its own; the age check in session_account decides how long the
    // sid works.
    call.res.set_header("Set-Cookie", "PHPSESSID=" + sid + "; path=/");
    call.res.set_header("Cache-Control", "no-store");
    const Account fresh = *find_account_by_id(call.db, account->id);
    const FieldList dealer = dealerinfo_of(call.db, account->id);
    reply(call, 200, "로그인 되었습니다.", [&](JsonWriter& w) {
        w.key("myinfo");
        write_myinfo(w, fresh);
        // The flags become members of one object, in the order dealerinfo_of returns them.
        w.key("dealerinfo").begin_object();
        for (const auto& [k, v] : dealer)
            w.field(k, v);
        w.end_object();
        w.key("dealersetting")
            .begin_object()
            .field("charge_url", "/order/order.html")
            .field("cs_tel", "1588-0000")
            .field("notice_popup", "N")
            .end_object();
    });
}

void member(Call& call)
{
    if (call.field("mode") != "info")
        return reply(call, 400, "잘못된 요청입니다.");
    const auto account = account_of(call);
    if (!account)
        return;
    reply(call, 200, "", [&](JsonWriter& w) {
        w.key("myinfo");
        write_myinfo(w, *account);
    });
}

// An account without sender numbers gets an empty info array, not a refusal. More than one entry
// can carry defaultphone Y, since is_default is kept per number.
void sendphone(Call& call)
{
    if (call.field("mode") != "list")
        return reply(call, 400, "잘못된 요청입니다.");
    const auto account = account_of(call);
    if (!account)
        return;
    const auto senders = senders_of(call.db, account->id);
    reply(call, 200, "", [&](JsonWriter& w) {
        w.key("info").begin_array();
        for (const auto& s : senders)
            w.begin_object().field("phone", s.phone).field("defaultphone", s.is_default ? "Y" : "N").end_object();
        w.end_array();
    });
}

// Needs no account, so a client can ask before it logs in. The values come from the settings that
// set_update in admin.cpp writes.
void version(Call& call)
{
    if (call.field("mode") != "version")
        return reply(call, 400, "잘못된 요청입니다.");
    const std::string latest = get_setting(call.db, "update.latest_ver", "2.1.7.6");
    std::string url = get_setting(call.db, "update.url");
    if (url.empty())
        url = call.server.origin() + "/download/tevano_setup_" + latest + ".exe";
    const std::string sha256 = installer_sha256(call.db);
    reply(call, 200, "", [&](JsonWriter& w) {
        w.field("site", call.field("site")).field("latest_ver", latest).field("download_url", url);
        // Without a hash the field is left out entirely rather than sent empty.
        if (!sha256.empty())
            w.field("sha256", sha256);
    });
}

} // namespace

// Opens the file-local check to other handlers under the same contract: on nullopt the refusal has
// already been sent.
std::optional<Account> api_account_of(Call& call)
{
    return account_of(call);
}

// The handlers are registered for POST, and each tests the mode field itself before doing any
// work.
void register_account_api(DevServer& server)
{
    server.post("/flatformconn/login.php", login);
    server.post("/flatformconn/member.php", member);
    server.post("/flatformconn/sendphone.php", sendphone);
    server.post("/flatformconn/version.php", version);
}
