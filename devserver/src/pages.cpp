// The service's HTML pages: the notice box of the login window, the signed-in account pages
// shown inside the client, and the pages the client opens in the user's browser.
#include "html_layout.h"
#include "server.h"

#include <algorithm>
#include <vector>

namespace {

struct Notice {
    const char* date;
    const char* title;
    const char* body;
};

// The position in this array is the public notice number: entry 0 is no=1 in the links that
// notice_box and rboard write. Adding an entry at the top therefore shifts the existing links by
// one. notice_box reads the first five entries without checking the length, so at least five must
// remain. The newest entry comes first.
const Notice notices[] = {
    {"2024-04-15", "[안내] 5월 1일 근로자의 날 고객센터 휴무 안내",
     "5월 1일(수)은 근로자의 날로 고객센터가 휴무합니다. 문자 발송 서비스는 정상 운영됩니다."},
    {"2024-04-02", "[필독] 불법 스팸 문자 발송 금지 안내",
     "대출, 도박, 성인, 의약품 등 불법 스팸 문자는 발송할 수 없으며 적발 시 이용이 정지됩니다."},
    {"2024-03-20", "[업데이트] Tevano PC 2.1.7 버전 배포",
     "주소록 전체 추가 속도가 개선되었고 엑셀 머지 발송의 안정성이 향상되었습니다."},
    {"2024-03-04", "[안내] 발신번호 사전등록제 안내",
     "전기통신사업법에 따라 사전에 등록된 발신번호로만 문자를 보낼 수 있습니다."},
    {"2024-02-13", "[이벤트] 첫 충전 10% 추가 적립 이벤트",
     "3월 말까지 첫 충전 시 충전 금액의 10%를 추가로 적립해 드립니다."},
    {"2024-01-29", "[점검] 2월 3일 새벽 시스템 정기 점검",
     "2월 3일(토) 02:00~05:00 사이 시스템 점검으로 발송이 지연될 수 있습니다."},
};

// The account pages load the web channel's client themselves: the client's activity script only connects it.
const char* const web_channel_script = "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>";

// Any value other than 1 or 2 gets the multimedia label. The labels are fixed text, which is why
// msglist inserts them without escaping.
const char* type_label(int64_t msgtype)
{
    return msgtype == 1 ? "단문" : msgtype == 2 ? "장문" : "멀티";
}

// At most `n` characters of UTF-8 text, with an ellipsis when cut.
std::string utf8_prefix(const std::string& s, size_t n)
{
    // Walks whole characters, so the cut never falls inside a well-formed one. Three Hangul
    // syllables take nine bytes; with n = 2 the loop stops at i = 6 and the result is two
    // syllables plus the ellipsis.
    size_t chars = 0, i = 0;
    while (i < s.size() && chars < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells the length of the sequence: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four. A sequence cut off at the end can push i past the
        // size, which the >= test below handles by returning the whole text.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    return i >= s.size() ? s : s.substr(0, i) + "…";
}

// Builds the query part that links and forms of the account pages carry, so that page_account can
// compare the usercode on the next request. Callers insert the result into attributes and into a
// script string as it is, so both values have to be encoded here.
std::string user_query(const Account& a)
{
    return "usercode=" + url_encode(a.usercode) + "&userid=" + url_encode(a.userid);
}

// The signed-in account of a page request, from the PHPSESSID cookie; refuses the page otherwise.
std::optional<Account> page_account(Call& call)
{
    // An unknown session and a session whose account no longer exists end in the same 401 reply.
    // On nullopt the reply has already been written, so a caller must return without writing
    // another.
    const auto id = session_account(call.db, cookie_value(call.req, "PHPSESSID"));
    std::optional<Account> account;
    if (id)
        account = find_account_by_id(call.db, *id);
    if (!account) {
        reply_html(call, 401, login_required_page());
        return std::nullopt;
    }
    // The account comes from the session alone; the usercode in the query is just compared with
    // it. A request without a usercode passes, while one that names another member gets 403.
    const std::string code = call.query_value("usercode");
    if (!code.empty() && code != account->usercode) {
        reply_html(call, 403,
                   html_page("접근 거부", "<div class=\"box\"><h1>접근 권한이 없습니다</h1>"
                                          "<p>다른 회원의 정보는 조회할 수 없습니다.</p></div>"));
        return std::nullopt;
    }
    return account;
}

// The account of a page opened in the browser, when the browser happens to hold a session.
std::optional<Account> optional_account(Call& call)
{
    // Does the same lookup as page_account but writes no reply and ignores any usercode, so the
    // caller decides what a visitor without a session sees.
    const auto id = session_account(call.db, cookie_value(call.req, "PHPSESSID"));
    return id ? find_account_by_id(call.db, *id) : std::nullopt;
}

// The base must already contain a query string, because the page number is appended with '&'. It
// goes into the attribute unescaped. The current page is bold text rather than a link, and zero
// pages give an empty block.
std::string paging(const std::string& base, int64_t page, int64_t pages)
{
    std::string out = "<div class=\"paging\">";
    for (int64_t p = 1; p <= pages; ++p)
        out += p == page ? "<b>" + std::to_string(p) + "</b>"
                         : "<a href=\"" + base + "&page=" + std::to_string(p) + "\">" + std::to_string(p) + "</a>";
    return out + "</div>";
}

void home(Call& call)
{
    reply_html(call, 200,
               html_page("대량 문자 발송",
                         "<div class=\"box\"><h1>테바노 대량 문자 서비스</h1>"
                         "<p>단문(SMS), 장문(LMS), 멀티(MMS) 문자를 PC 프로그램과 웹에서 간편하게 보내세요.</p>"
                         "<p><a class=\"btn\" href=\"/member/agree.html\">회원가입</a> "
                         "<a class=\"btn gray\" href=\"/order/order.html\">요금 안내</a></p></div>"));
}

void notice_box(Call& call)
{
    std::string body =
        "<div class=\"box\" style=\"padding:10px 14px;margin:0\"><h1 style=\"font-size:16px\">공지사항</h1>"
        "<table class=\"list\" style=\"font-size:13px\">";
    // The link number is the index plus one, the same numbering rboard uses to find the entry.
    for (size_t i = 0; i < 5; ++i)
        body += "<tr><td class=\"left\"><a href=\"/rboard/rboard.html?db=notice&amp;no=" + std::to_string(i + 1) +
                "\">" + html_escape(notices[i].title) + "</a></td><td class=\"muted\">" + notices[i].date +
                "</td></tr>";
    body += "</table><p style=\"text-align:right;margin:8px 0 0\"><a href=\"/rboard/rboard.html?db=notice\">더보기 "
            "+</a></p>"
            "</div>";
    // The extra style turns off scrolling, so content taller than the login window's box is cut
    // off instead of getting a scroll bar.
    reply_html(call, 200, app_page("공지사항", body, "<style>body{background:#fff;overflow:hidden}</style>"));
}

void keepalive(Call& call)
{
    const auto account = page_account(call);
    if (!account)
        return;
    // Without no-store a cached copy could answer, and the request would not reach the session
    // check above.
    call.res.set_header("Cache-Control", "no-store");
    reply_html(call, 200,
               app_page("세션 유지", "<p class=\"muted\">" + html_escape(account->userid) + " 세션 유지 중</p>"));
}

void msglist(Call& call)
{
    const auto account = page_account(call);
    if (!account)
        return;
    constexpr int64_t per_page = 20;
    const int64_t page = page_number(call.query_value("page"));
    auto count = call.db.prepare("SELECT COUNT(*) FROM jobs WHERE account_id = ?");
    count.bind(1, account->id);
    count.step();
    const int64_t total = count.int64(0);
    // One row was read and the statement not run to its end, so it is reset before the list query
    // starts.
    count.reset();

    std::string body =
        "<h1>발송 내역</h1><p>총 <b class=\"red\">" + std::to_string(total) +
        "</b>건의 발송 내역이 있습니다.</p>"
        "<table class=\"list\"><tr><th>번호</th><th>발송일시</th><th>구분</th><th>발신번호</th><th>내용</th>"
        "<th>요청</th><th>성공</th><th>실패</th><th>차감금액</th><th>상태</th></tr>";
    // The columns are read by position below, so a change in this list must be matched in the st
    // calls. Page 3 with 20 rows a page skips (3 - 1) * 20 = 40 rows.
    auto st = call.db.prepare("SELECT id, created, msgtype, sender, title, content, total, sent, cost, reserv, merged "
                              "FROM jobs WHERE account_id = ? ORDER BY id DESC LIMIT ? OFFSET ?");
    st.bind(1, account->id).bind(2, per_page).bind(3, (page - 1) * per_page);
    // Row numbers count down from the total, so the oldest job is number 1 on whichever page it
    // falls. With 45 jobs, page 2 starts at 45 - 20 = 25 and ends at 6.
    int64_t number = total - (page - 1) * per_page;
    while (st.step()) {
        // A merged job may have no common content; it then shows a placeholder instead of an empty
        // cell. A merged job that has content shows it as usual.
        const std::string text = st.text(5).empty() && st.int64(10) ? "(머지 발송)" : st.text(5);
        // A null reserv means the job was not scheduled and is shown as sent; otherwise its value
        // is shown as the reserved time.
        const std::string status = st.is_null(9) ? "발송완료" : "예약 " + st.text(9);
        // Counts go through the same formatter as money, so they are multiplied by 100 first,
        // while cost is passed as stored. The failure column is total minus sent: 50 requested and
        // 48 sent gives 2. Text columns are escaped; the content is shortened before escaping, so
        // the cut cannot split an entity.
        body += "<tr><td>" + std::to_string(number--) + "</td><td>" + html_escape(st.text(1)) + "</td><td>" +
                type_label(st.int64(2)) + "</td><td>" + html_escape(format_phone(st.text(3))) +
                "</td><td class=\"left\" title=\"" + html_escape(st.text(4)) + "\">" +
                html_escape(utf8_prefix(text, 30)) + "</td><td>" + format_won_grouped(st.int64(6) * 100) + "</td><td>" +
                format_won_grouped(st.int64(7) * 100) + "</td><td>" +
                format_won_grouped((st.int64(6) - st.int64(7)) * 100) + "</td><td>" + format_won_grouped(st.int64(8)) +
                "원</td><td>" + html_escape(status) + "</td></tr>";
    }
    // Tests the total and not the rows read, so a page number past the end gives an empty table
    // without this message.
    if (total == 0)
        body += "<tr><td colspan=\"10\">발송 내역이 없습니다.</td></tr>";
    // Rounds the page count up: 45 jobs give (45 + 19) / 20 = 3 pages, and no jobs give 19 / 20 =
    // 0, so no links appear.
    body +=
        "</table>" + paging("/appweb2/msglist.html?" + user_query(*account), page, (total + per_page - 1) / per_page);
    reply_html(call, 200, app_page("발송 내역", body, web_channel_script));
}

void orderlist(Call& call)
{
    const auto account = page_account(call);
    if (!account)
        return;
    // Both download links carry the same account query as the pages, placed after their own type
    // parameter.
    const std::string q = user_query(*account);
    std::string body =
        "<h1>충전 내역</h1><p>현재 잔액 <b class=\"red\">" + format_won_grouped(account->money) +
        "</b>원</p><p><a class=\"btn green\" href=\"/appweb2/orderlist_excel.php?type=xlsx&" + q +
        "\">엑셀 다운로드</a> <a class=\"btn gray\" href=\"/appweb2/orderlist_excel.php?type=csv&" + q +
        "\">CSV 다운로드</a></p><table class=\"list\"><tr><th>주문번호</th><th>주문일시</th><th>결제수단</th>"
        "<th>충전금액</th><th>상태</th></tr>";
    auto st =
        call.db.prepare("SELECT id, created, method, amount, status FROM orders WHERE account_id = ? ORDER BY id DESC");
    st.bind(1, account->id);
    // There is no count query here, so the flag records whether a row was seen and the empty
    // message is needed.
    bool any = false;
    while (st.step()) {
        any = true;
        // The order number shown is derived from the row id: id 7 becomes T100007. It is not
        // stored, so changing the offset would renumber existing orders on this page.
        body += "<tr><td>T" + std::to_string(100000 + st.int64(0)) + "</td><td>" + html_escape(st.text(1)) +
                "</td><td>" + html_escape(st.text(2)) + "</td><td>" + format_won_grouped(st.int64(3)) + "원</td><td>" +
                html_escape(st.text(4)) + "</td></tr>";
    }
    if (!any)
        body += "<tr><td colspan=\"5\">충전 내역이 없습니다.</td></tr>";
    reply_html(call, 200, app_page("충전 내역", body + "</table>", web_channel_script));
}

void myuser(Call& call)
{
    const auto account = page_account(call);
    if (!account)
        return;
    const std::string q = user_query(*account);
    std::string body =
        "<h1>사용자 관리</h1><p><button class=\"btn\" onclick=\"openAdd()\">사용자 추가</button></p>"
        "<table class=\"list\"><tr><th>아이디</th><th>이름</th><th>연락처</th><th>등록일</th><th>관리</th></tr>";
    auto st = call.db.prepare("SELECT id, subid, name, phone, created FROM subusers WHERE account_id = ? ORDER BY id");
    st.bind(1, account->id);
    bool any = false;
    while (st.step()) {
        any = true;
        // Each row has its own delete form: the account query travels in the URL, the row id in
        // the hidden subcode field that myuser_delete reads. The subid also stands inside a quoted
        // script string in the confirm call. myuser_add admits just letters, digits and
        // underscores, so its ids cannot end that string; if that check is relaxed, this spot
        // needs script escaping as well.
        body += "<tr><td>" + html_escape(st.text(1)) + "</td><td>" + html_escape(st.text(2)) + "</td><td>" +
                html_escape(format_phone(st.text(3))) + "</td><td>" + html_escape(st.text(4)) +
                "</td><td><form method=\"post\" action=\"/appweb2/myuser_delete.php?" + q +
                "\" onsubmit=\"return confirm('사용자 " + html_escape(st.text(1)) +
                "을(를) 삭제하시겠습니까?');\"><input type=\"hidden\" name=\"subcode\" value=\"" +
                std::to_string(st.int64(0)) +
                "\"><button class=\"btn red\" type=\"submit\">삭제</button></form></td></tr>";
    }
    if (!any)
        body += "<tr><td colspan=\"5\">등록된 사용자가 없습니다.</td></tr>";
    // The form must open through window.open, since popup_result later uses window.opener to
    // refresh this list and closes the popup by script. The fixed window name makes a second click
    // reuse the same popup.
    body += "</table><script>function openAdd(){window.open('/appweb2/myuser_add.html?" + q +
            "','myuser_add','width=600,height=800');}</script>";
    reply_html(call, 200, app_page("사용자 관리", body, web_channel_script));
}

void myuser_add_form(Call& call)
{
    const auto account = page_account(call);
    if (!account)
        return;
    // The action carries the account query while the inputs go in the body, so the POST handler
    // can run the same page_account check. The maxlength values bind just the browser; myuser_add
    // tests the length of the subid again.
    reply_html(
        call, 200,
        app_page("사용자 추가",
                 "<h1>사용자 추가</h1><form class=\"box\" method=\"post\" action=\"/appweb2/myuser_add.php?" +
                     user_query(*account) +
                     "\"><div class=\"form-row\"><label>아이디</label><input name=\"subid\" maxlength=\"20\" "
                     "required></div><div class=\"form-row\"><label>이름</label><input name=\"name\" "
                     "maxlength=\"20\" required></div><div class=\"form-row\"><label>연락처</label><input "
                     "name=\"phone\" maxlength=\"13\"></div><p><button class=\"btn\" type=\"submit\">등록</button> "
                     "<button class=\"btn gray\" type=\"button\" onclick=\"window.close()\">닫기</button></p></form>"));
}

// Ends the popup: shows the message, reloads the list behind it if asked, then closes the window.
// The message is placed raw inside a quoted script string, so it must hold no quote, backslash or
// line break. The callers here pass fixed texts; text from a request must not be passed in.
void popup_result(Call& call, const std::string& message, bool reload_opener)
{
    std::string script = "<script>alert('" + message + "');";
    // The list is reloaded before the popup closes itself, and just when a row was added. The
    // opener test covers a form that was opened directly, not as a popup.
    if (reload_opener)
        script += "if(window.opener){window.opener.location.reload();}";
    script += "window.close();</script>";
    reply_html(call, 200, app_page("사용자 추가", "<p>" + html_escape(message) + "</p>" + script));
}

void myuser_add(Call& call)
{
    const auto account = page_account(call);
    if (!account)
        return;
    const std::string subid = trim(call.field("subid"));
    const std::string name = trim(call.field("name"));
    // The size is in bytes, but the loop below admits ASCII alone, so for an accepted subid 20
    // bytes are 20 characters. An empty subid has to be refused here, because the loop would let
    // it through.
    bool valid = !subid.empty() && subid.size() <= 20 && !name.empty();
    for (char c : subid)
        valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!valid)
        return popup_result(call, "아이디는 영문, 숫자 20자 이내로 입력하고 이름을 입력해주세요.", false);
    // OR IGNORE turns a uniqueness conflict into an insert of zero rows instead of an error, which
    // the changes() test then reports as an id already in use. The phone is optional and is
    // reduced by phone_digits before it is stored.
    call.db.prepare("INSERT OR IGNORE INTO subusers(account_id, subid, name, phone, created) VALUES(?, ?, ?, ?, ?)")
        .bind(1, account->id)
        .bind(2, subid)
        .bind(3, name)
        .bind(4, phone_digits(call.field("phone")))
        .bind(5, local_timestamp())
        .run();
    // Must directly follow the insert: another write on this connection would replace the count.
    if (call.db.changes() != 1)
        return popup_result(call, "이미 사용 중인 아이디입니다.", false);
    popup_result(call, "등록되었습니다.", true);
}

void myuser_delete(Call& call)
{
    const auto account = page_account(call);
    if (!account)
        return;
    // The account_id condition keeps a member from deleting another member's row by posting its
    // id. A subcode that is missing or not a number becomes -1, which is meant to match nothing;
    // the reply is the same redirect whether or not a row was deleted.
    call.db.prepare("DELETE FROM subusers WHERE id = ? AND account_id = ?")
        .bind(1, parse_int(call.field("subcode")).value_or(-1))
        .bind(2, account->id)
        .run();
    // 303 makes the browser fetch the list with GET, so reloading that page does not send the
    // deletion again.
    call.res.status = 303;
    call.res.set_header("Location", "/appweb2/myuser.html?" + user_query(*account));
}

void myinfo(Call& call)
{
    const auto account = page_account(call);
    if (!account)
        return;
    const FieldList dealer = dealerinfo_of(call.db, account->id);
    // The phone numbers are escaped while this markup is put together, so it goes into the page
    // below as it is; escaping it again would show the tags as text.
    std::string senders;
    for (const auto& s : senders_of(call.db, account->id))
        senders +=
            html_escape(format_phone(s.phone)) + (s.is_default ? " <span class=\"muted\">(기본)</span>" : "") + "<br>";
    // Split sending shows as unavailable for the value "N" alone; any other value counts as
    // available. The print button calls the client's bridge when the page has one and falls back
    // to window.print in an ordinary browser.
    const std::string body =
        "<h1>내 정보</h1><div class=\"box\"><table class=\"list\">"
        "<tr><th style=\"width:160px\">아이디</th><td class=\"left\">" +
        html_escape(account->userid) +
        "</td></tr>"
        "<tr><th>회원명</th><td class=\"left\">" +
        html_escape(account->company) +
        "</td></tr>"
        "<tr><th>회원코드</th><td class=\"left\">" +
        html_escape(account->usercode) +
        "</td></tr>"
        "<tr><th>이메일</th><td class=\"left\">" +
        html_escape(account->email) +
        "</td></tr>"
        "<tr><th>잔액</th><td class=\"left\"><b class=\"red\">" +
        format_won_grouped(account->money) +
        "</b>원</td></tr>"
        "<tr><th>건당 요금</th><td class=\"left\">단문 " +
        format_won(account->pay_sms) + "원 / 장문 " + format_won(account->pay_lms) + "원 / 멀티 " +
        format_won(account->pay_mms) +
        "원</td></tr>"
        "<tr><th>발신번호</th><td class=\"left\">" +
        senders +
        "</td></tr>"
        "<tr><th>분할발송</th><td class=\"left\">" +
        (field_value(dealer, "use_split") == "N" ? "사용 불가" : "사용 가능") +
        "</td></tr><tr><th>가입일</th><td class=\"left\">" + html_escape(account->regdate) +
        "</td></tr></table></div>"
        "<p><button class=\"btn\" id=\"printBtn\" onclick=\"printPage()\">인쇄하기</button> "
        "<button class=\"btn gray\" id=\"pwBtn\" onclick=\"pwInfo()\">비밀번호 변경</button> "
        "<button class=\"btn green\" id=\"notifyBtn\" onclick=\"saveNotify()\">알림 수신 설정 저장</button></p>"
        "<script>"
        "function printPage(){if(window.bridge&&bridge.triggerPrint){bridge.triggerPrint();}else{window.print();}}"
        "function pwInfo(){alert('비밀번호 변경은 홈페이지 [회원정보 수정]에서 하실 수 있습니다.');}"
        "function saveNotify(){if(confirm('알림 수신 설정을 저장하시겠습니까?')){alert('저장되었습니다.');}"
        "else{alert('취소되었습니다.');}}"
        "</script>";
    reply_html(call, 200, app_page("내 정보", body, web_channel_script));
}

void findpw(Call& call)
{
    reply_html(
        call, 200,
        html_page(
            "아이디/비밀번호 찾기",
            "<div class=\"box\"><h1>아이디/비밀번호 찾기</h1><p>가입 시 등록한 휴대폰 번호로 임시 비밀번호를 "
            "보내드립니다.</p><form onsubmit=\"alert('입력하신 정보로 안내 문자를 발송했습니다.');return false;\">"
            "<div class=\"form-row\"><label>아이디</label><input name=\"userid\"></div><div class=\"form-row\">"
            "<label>휴대폰 번호</label><input name=\"phone\"></div><button class=\"btn\">확인</button></form>"
            "<p class=\"muted\">도움이 필요하시면 고객센터 1588-0000으로 연락 주세요.</p></div>"));
}

void agree(Call& call)
{
    reply_html(
        call, 200,
        html_page(
            "회원가입 약관 동의",
            "<div class=\"box\"><h1>회원가입</h1><h2>이용약관</h2><p>제1조(목적) 이 약관은 (주)테바노가 제공하는 "
            "문자 발송 서비스의 이용 조건과 절차를 정합니다.</p><p>제2조(스팸 금지) 회원은 정보통신망법이 금지하는 "
            "광고성 정보를 수신자의 동의 없이 보낼 수 없습니다.</p><h2>개인정보 수집 및 이용</h2><p>아이디, 이름, "
            "휴대폰 번호, 이메일을 서비스 제공과 본인 확인을 위해 수집합니다.</p><p><label><input type=\"checkbox\" "
            "id=\"agreeAll\"> 위 내용에 모두 동의합니다.</label></p><button class=\"btn\" onclick=\"if(!document."
            "getElementById('agreeAll').checked){alert('약관에 동의해주세요.');}else{alert('가입 신청서 작성 "
            "페이지로 이동합니다.');}\">다음 단계</button></div>"));
}

void order(Call& call)
{
    // The price table is fixed text and is not computed from an account's rates. Its rows all work
    // out at 22 won per short message, for example 33,000 / 1,500, so a new price means editing
    // the rows together.
    reply_html(
        call, 200,
        html_page("요금충전",
                  "<div class=\"box\"><h1>요금 충전</h1><table class=\"list\"><tr><th>충전 금액</th><th>단문 기준 "
                  "발송 건수</th><th>추가 적립</th></tr><tr><td>33,000원</td><td>1,500건</td><td>-</td></tr><tr><td>"
                  "110,000원</td><td>5,000건</td><td>3%</td></tr><tr><td>550,000원</td><td>25,000건</td><td>5%</td>"
                  "</tr><tr><td>1,100,000원</td><td>50,000건</td><td>7%</td></tr></table><h2>입금 계좌</h2><p>"
                  "국민은행 123456-01-234567 (주)테바노</p><p class=\"muted\">부가세 포함 금액입니다. 입금 확인 후 "
                  "바로 충전됩니다.</p></div>"));
}

// Serves the board in three ways: 404 for a board other than notice, one entry when no is valid,
// and otherwise the full list.
void rboard(Call& call)
{
    const std::string db = call.query_value("db");
    if (db != "notice")
        return reply_html(
            call, 404,
            html_page("게시판", "<div class=\"box\"><h1>게시판</h1><p>존재하지 않는 게시판입니다.</p></div>"));
    // A number that is missing, malformed or out of range is not an error; it falls through to the
    // list.
    const auto no = parse_int(call.query_value("no"));
    const size_t count = sizeof notices / sizeof notices[0];
    // The test for >= 1 must come before the cast, since a negative number would turn into a huge
    // size_t. With six notices, no=6 reads index 5 and no=7 shows the list.
    if (no && *no >= 1 && static_cast<size_t>(*no) <= count) {
        const Notice& n = notices[*no - 1];
        return reply_html(
            call, 200,
            html_page(n.title, std::string("<div class=\"box\"><h1>") + html_escape(n.title) +
                                   "</h1><p class=\"muted\">" + n.date + "</p><p>" + html_escape(n.body) +
                                   "</p><p><a href=\"/rboard/rboard.html?db=notice\">목록으로</a></p></div>"));
    }
    std::string body =
        "<div class=\"box\"><h1>공지사항</h1><table class=\"list\"><tr><th>번호</th><th>제목</th><th>등록일</th></tr>";
    // The number shown counts down while the link number counts up: of six notices, the first row
    // shows 6 but links to no=1.
    for (size_t i = 0; i < count; ++i)
        body += "<tr><td>" + std::to_string(count - i) +
                "</td><td class=\"left\"><a href=\"/rboard/rboard.html?db=notice&amp;no=" + std::to_string(i + 1) +
                "\">" + html_escape(notices[i].title) + "</a></td><td>" + notices[i].date + "</td></tr>";
    reply_html(call, 200, html_page("공지사항", body + "</table></div>"));
}

void denylist(Call& call)
{
    const auto account = optional_account(call);
    std::string body =
        "<div class=\"box\"><h1>수신거부 관리</h1><p>광고 문자 수신을 거부한 번호로는 문자가 발송되지 않습니다. "
        "무료거부 번호 080-123-4567로 접수된 번호가 자동 등록됩니다.</p>";
    // Without a session the page still answers 200 with a hint to log in, unlike the account
    // pages, which reply 401 through page_account.
    if (!account) {
        body += "<p class=\"red\">수신거부 목록은 로그인 후 확인하실 수 있습니다.</p></div>";
        return reply_html(call, 200, html_page("수신거부 관리", body));
    }
    body += "<table class=\"list\"><tr><th>번호</th><th>수신거부 번호</th><th>등록일</th></tr>";
    // Newest entries come first; the phone number settles the order of rows with the same time, so
    // it stays stable between requests.
    auto st = call.db.prepare("SELECT phone, created FROM denylist WHERE account_id = ? ORDER BY created DESC, phone");
    st.bind(1, account->id);
    int n = 0;
    while (st.step())
        body += "<tr><td>" + std::to_string(++n) + "</td><td>" + html_escape(format_phone(st.text(0))) + "</td><td>" +
                html_escape(st.text(1)) + "</td></tr>";
    reply_html(call, 200, html_page("수신거부 관리", body + "</table></div>"));
}

void phonelist(Call& call)
{
    const auto account = optional_account(call);
    std::string body =
        "<div class=\"box\"><h1>발신번호 관리</h1><p>발신번호 사전등록제에 따라 본인 명의 또는 회사 명의의 번호만 "
        "등록할 수 있습니다. 신규 등록은 통신서비스 이용증명원을 첨부해 고객센터로 신청해주세요.</p>";
    // Follows the same pattern as denylist: the explanation is public, the numbers need a session.
    if (!account) {
        body += "<p class=\"red\">등록된 발신번호는 로그인 후 확인하실 수 있습니다.</p></div>";
        return reply_html(call, 200, html_page("발신번호 관리", body));
    }
    body += "<table class=\"list\"><tr><th>발신번호</th><th>기본 번호</th></tr>";
    for (const auto& s : senders_of(call.db, account->id))
        body +=
            "<tr><td>" + html_escape(format_phone(s.phone)) + "</td><td>" + (s.is_default ? "기본" : "") + "</td></tr>";
    reply_html(call, 200, html_page("발신번호 관리", body + "</table></div>"));
}

} // namespace

// Connects the handlers above to their paths. The same paths are written out as literals in the
// links, forms and redirects of this file, so a path changed here must be changed there too.
// Adding and deleting a user are registered as POST, so merely following a link does not trigger
// them.
void register_pages(DevServer& server)
{
    server.get("/", home);
    server.get("/flatformconn/notice.php", notice_box);
    server.get("/appweb2/keepalive.php", keepalive);
    server.get("/appweb2/msglist.html", msglist);
    server.get("/appweb2/orderlist.html", orderlist);
    server.get("/appweb2/myuser.html", myuser);
    server.get("/appweb2/myuser_add.html", myuser_add_form);
    server.post("/appweb2/myuser_add.php", myuser_add);
    server.post("/appweb2/myuser_delete.php", myuser_delete);
    server.get("/appweb2/myinfo.html", myinfo);
    server.get("/member/findpw.html", findpw);
    server.get("/member/agree.html", agree);
    server.get("/order/order.html", order);
    server.get("/rboard/rboard.html", rboard);
    server.get("/tevanomsglist/denylist.html", denylist);
    server.get("/myinfo/phonelist.html", phonelist);
}

// Makes page_account usable outside this file, where its unnamed namespace hides it. The contract
// is the same: on nullopt the 401 or 403 reply is already written.
std::optional<Account> page_account_of(Call& call)
{
    return page_account(call);
}
