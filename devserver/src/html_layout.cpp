/*
 * Builds complete HTML pages as strings from a title, a body and optional head markup. Both frames
 * use the same head builder, so they share the style sheet and the beacon and differ only in what
 * surrounds the body. Only the title is escaped here: callers must pass the body and the head
 * markup as finished HTML, with any outside text in them already escaped.
 */
#include "html_layout.h"

#include "text_util.h"

namespace {

// Placed inside each page, so no separate style request is needed. The `.app .wrap` rule has two
// classes against one in `.wrap`, so it wins and lifts the 960px width limit for pages made by
// app_page.
const char* style = R"CSS(
*{box-sizing:border-box}
body{margin:0;font-family:"Noto Sans KR","Malgun Gothic","맑은 고딕",sans-serif;font-size:14px;color:#333;background:#f4f6f9}
a{color:#0c70c5;text-decoration:none}a:hover{text-decoration:underline}
.top{background:#262d40;color:#fff;padding:12px 24px;display:flex;align-items:center;justify-content:space-between}
.top .logo{font-size:20px;font-weight:700;letter-spacing:1px;color:#fff}
.top nav a{color:#cfd6e4;margin-left:18px;font-size:13px}
.wrap{max-width:960px;margin:0 auto;padding:24px}
.app .wrap{max-width:none;padding:16px 20px}
h1{font-size:20px;margin:0 0 16px;color:#1d1e23;border-left:4px solid #316bbc;padding-left:10px}
h2{font-size:16px;margin:24px 0 10px}
.box{background:#fff;border:1px solid #d9e0e9;border-radius:6px;padding:18px;margin-bottom:16px}
table.list{width:100%;border-collapse:collapse;background:#fff}
table.list th{background:#edf2f8;border-top:2px solid #316bbc;border-bottom:1px solid #d9e0e9;padding:8px;font-weight:600;white-space:nowrap}
table.list td{border-bottom:1px solid #e6e9ee;padding:8px;text-align:center;white-space:nowrap}
table.list td.left{text-align:left;white-space:normal}
.btn{display:inline-block;background:#316bbc;color:#fff;border:0;border-radius:4px;padding:7px 16px;font-size:13px;cursor:pointer}
.btn.gray{background:#4d4d4d}.btn.green{background:#1ac1c1}.btn.red{background:#d9534f}
.btn:hover{opacity:.9;text-decoration:none}
.muted{color:#888;font-size:12px}
.red{color:#e03131}
.paging{text-align:center;margin:14px 0}.paging a,.paging b{display:inline-block;min-width:28px;padding:4px 6px}
.form-row{margin:10px 0}.form-row label{display:inline-block;width:90px;font-weight:600}
.form-row input{width:240px;padding:6px 8px;border:1px solid #ccc;border-radius:4px}
.foot{color:#999;font-size:12px;text-align:center;padding:20px}
)CSS";

// The attribute is in single quotes so that the JSON inside can keep its double quotes. With
// `defer` the script runs after the document is parsed and does not hold up the page.
std::string beacon()
{
    return std::string("<script defer src=\"https://") + beacon_host +
           "/beacon.min.js\" data-cf-beacon='{\"token\": \"4f1e0d0c3a9b4c2e8f7a6b5c4d3e2f10\"}'></script>";
}

// Ends after the head and leaves the html element open, so the caller must add the body and close
// both. The charset comes before the title, which may hold Korean text. `extra` follows the shared
// style sheet, so its rules win over shared ones of equal specificity.
std::string head(const std::string& title, const std::string& extra)
{
    return "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           html_escape(title) + " - Tevano</title><style>" + style + "</style>" + extra + beacon() + "</head>";
}

} // namespace

// The body lands inside the `wrap` div, which is closed right after it. It must therefore close
// every element it opens, or the footer ends up nested in the content.
std::string html_page(const std::string& title, const std::string& body, const std::string& head_extra)
{
    return head(title, head_extra) +
           "<body><div class=\"top\"><a class=\"logo\" href=\"/\">Tevano 테바노</a><nav>"
           "<a href=\"/rboard/rboard.html?db=notice\">공지사항</a><a href=\"/order/order.html\">요금충전</a>"
           "<a href=\"/member/agree.html\">회원가입</a></nav></div><div class=\"wrap\">" +
           body + "</div><div class=\"foot\">(주)테바노 | 고객센터 1588-0000 | 평일 09:00~18:00</div></body></html>";
}

// The `app` class on the body element switches on the full-width rules. This frame has no header,
// navigation or footer.
std::string app_page(const std::string& title, const std::string& body, const std::string& head_extra)
{
    return head(title, head_extra) + "<body class=\"app\"><div class=\"wrap\">" + body + "</div></body></html>";
}

// Returns only the markup, so setting a response status is up to the caller.
std::string login_required_page()
{
    return html_page("로그인 필요",
                     "<div class=\"box\"><h1>로그인이 필요합니다</h1>"
                     "<p>로그인 정보가 없거나 만료되었습니다. 프로그램에서 다시 로그인해주세요.</p></div>");
}
