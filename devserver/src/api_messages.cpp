// mymsg.php, imgfile.php and sendsms.php.
#include "euckr_length.h"
#include "gunzip.h"
#include "jpeg_info.h"
#include "json_writer.h"
#include "send_job.h"
#include "server.h"

#include <sys/stat.h>

#include <algorithm>

#include <cstdio>

namespace {

// 307200 bytes. The error text in imgfile names this limit and the next one in words, so they have
// to be changed together.
constexpr size_t max_image_bytes = 300 * 1024;
constexpr int max_image_side = 2000;
// Far above a 100,000-recipient merge job, far below what a zip bomb inflates to.
constexpr size_t max_send_json = 160u << 20;
// A saved message is one LMS/MMS text at most.
constexpr size_t max_saved_message = 2000;

// A message passes at exactly 2000. Hangul takes two bytes a syllable in EUC-KR, so 1000 syllables
// fit and 1001 don't. A text for which euckr_length gives no length is not counted as too long.
bool saved_message_too_long(const std::string& msg)
{
    const std::optional<size_t> length = euckr_length(msg);
    return length && *length > max_saved_message;
}

// Modes are checked against the full list first, because the code further down takes whatever is
// not list, add or edit to be delete. A new mode needs its own branch before that point.
void mymsg(Call& call)
{
    const std::string mode = call.field("mode");
    if (mode != "list" && mode != "add" && mode != "edit" && mode != "delete")
        return reply(call, 400, "잘못된 요청입니다.");
    const auto account = api_account_of(call);
    if (!account)
        return;
    Db& db = call.db;

    if (mode == "list") {
        const int64_t page = page_number(call.field("page"));
        // 6 entries without a usable number, otherwise held within 1 and 1000. Page 2 at 6 entries
        // then starts at offset 6.
        const int64_t scale = std::clamp<int64_t>(parse_int(call.field("scale")).value_or(6), 1, 1000);
        auto count = db.prepare("SELECT COUNT(*) FROM mymsgs WHERE account_id = ?");
        count.bind(1, account->id);
        count.step();
        const int64_t total = count.int64(0);
        // The count was stepped to its row but not to its end; resetting it closes that read
        // before the list is opened.
        count.reset();
        auto st = db.prepare("SELECT id, title, content FROM mymsgs WHERE account_id = ? ORDER BY id DESC "
                             "LIMIT ? OFFSET ?");
        st.bind(1, account->id).bind(2, scale).bind(3, (page - 1) * scale);
        return reply(call, 200, "", [&](JsonWriter& w) {
            // The total is sent as a string while the page is sent as a number, unlike diary,
            // which sends its total as a number.
            w.field("total", std::to_string(total)).field("page", page);
            w.key("info").begin_array();
            while (st.step())
                w.begin_object()
                    .field("mymsgcode", std::to_string(st.int64(0)))
                    .field("title", st.text(1))
                    .field("content", st.text(2))
                    .end_object();
            w.end_array();
        });
    }

    const std::string title = call.field("title");
    const std::string msg = call.field("msg");
    if (mode == "add") {
        // Trimming serves only this test for blank text; the message is stored with its spaces and
        // line breaks as sent. The title isn't tested and may be empty.
        if (trim(msg).empty())
            return reply(call, 400, "저장할 문자 내용이 없습니다.");
        if (saved_message_too_long(msg))
            return reply(call, 400, "문자 내용은 2000바이트를 초과할 수 없습니다.");
        db.prepare("INSERT INTO mymsgs(account_id, title, content, created) VALUES(?, ?, ?, ?)")
            .bind(1, account->id)
            .bind(2, title)
            .bind(3, msg)
            .bind(4, local_timestamp())
            .run();
        // Read straight after the insert, on the same connection: another insert in between would
        // replace the value.
        const int64_t id = db.last_insert_id();
        return reply(call, 200, "문자내용이 저장되었습니다.",
                     [&](JsonWriter& w) { w.field("mymsgcode", std::to_string(id)); });
    }

    const auto code = parse_int(call.field("mymsgcode"));
    if (!code)
        return reply(call, 400, "잘못된 문자 번호입니다.");
    if (mode == "edit") {
        if (trim(msg).empty())
            return reply(call, 400, "저장할 문자 내용이 없습니다.");
        if (saved_message_too_long(msg))
            return reply(call, 400, "문자 내용은 2000바이트를 초과할 수 없습니다.");
        // The account is part of the condition here and in the delete, so another account's
        // message number touches no row and ends in the same 404 as a number that doesn't exist.
        db.prepare("UPDATE mymsgs SET title = ?, content = ? WHERE id = ? AND account_id = ?")
            .bind(1, title)
            .bind(2, msg)
            .bind(3, *code)
            .bind(4, account->id)
            .run();
    } else {
        db.prepare("DELETE FROM mymsgs WHERE id = ? AND account_id = ?").bind(1, *code).bind(2, account->id).run();
    }
    // Reports on the latest insert, update or delete of this connection, so no other write may
    // come between. SQLite counts the rows matched, even if the new values equal the old, so
    // saving an unchanged message still succeeds.
    if (db.changes() != 1)
        return reply(call, 404, "해당 문자를 찾을 수 없습니다.");
    reply(call, 200, mode == "edit" ? "수정되었습니다." : "삭제되었습니다.");
}

// Checks size, format and dimensions in memory before anything touches the disk. The file is
// written before its row is added, and a failed open or a short write throws, so such an image
// gets no row.
void imgfile(Call& call)
{
    if (call.field("mode") != "img")
        return reply(call, 400, "잘못된 요청입니다.");
    const auto account = api_account_of(call);
    if (!account)
        return;
    const UploadedFile* file = call.form.file("imgfile");
    if (!file || file->content.empty())
        return reply(call, 400, "첨부된 이미지가 없습니다.");
    if (file->content.size() > max_image_bytes)
        return reply(call, 400, "이미지 용량이 너무 큽니다.\r\n300KB 이하의 JPG 이미지만 첨부할 수 있습니다.");
    // The format is judged from the content; the uploaded name plays no part. An empty result
    // means no JPEG dimensions were found.
    const auto size = jpeg_size(file->content);
    if (!size)
        return reply(call, 400, "JPG 형식의 이미지만 첨부할 수 있습니다.");
    if (size->width > max_image_side || size->height > max_image_side)
        return reply(call, 400, "이미지 크기가 너무 큽니다.\r\n가로, 세로 2000픽셀 이하로 줄여서 첨부해주세요.");

    const std::string dir = call.server.data_dir() + "/images";
    // The result is ignored because the call fails whenever the directory already exists. If it is
    // really missing, the fopen below reports it.
    mkdir(dir.c_str(), 0755);
    // The stored name is made here from the date and a random part. The client's own name goes
    // into original_name only and never into a path.
    const std::string name = "MMS_" + local_date_compact() + "_" + random_hex(8) + ".jpg";
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    const bool written = std::fwrite(file->content.data(), 1, file->content.size(), f) == file->content.size();
    // Closed before the result is tested, so the throw below doesn't leave the file open.
    std::fclose(f);
    if (!written)
        throw std::runtime_error("cannot write " + path);
    call.db
        .prepare("INSERT INTO images(account_id, filename, original_name, size, width, height, created) "
                 "VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bind(1, account->id)
        .bind(2, name)
        .bind(3, file->filename)
        .bind(4, static_cast<int64_t>(file->content.size()))
        .bind(5, size->width)
        .bind(6, size->height)
        .bind(7, local_timestamp())
        .run();
    reply(call, 200, "이미지가 첨부되었습니다.",
          [&](JsonWriter& w) { w.field("filename", name).field("width", size->width).field("height", size->height); });
}

// Unpacks the uploaded gzip job and hands the JSON to process_send, which decides the outcome;
// this handler only turns that outcome into a reply.
void sendsms(Call& call)
{
    if (call.field("mode") != "send")
        return reply(call, 400, "잘못된 요청입니다.");
    const auto account = api_account_of(call);
    if (!account)
        return;
    if (call.field("datamode") != "zip")
        return reply(call, 400, "지원하지 않는 전송 방식입니다.");
    const UploadedFile* file = call.form.file("msgfile");
    if (!file || file->content.empty())
        return reply(call, 400, "발송 파일이 없습니다.");
    // The bound applies to the unpacked size, since a small upload can inflate to something huge.
    GunzipResult json = gunzip_bounded(file->content, max_send_json);
    // Only ok goes on. Too much data has its own 413, while a file that isn't gzip and one that is
    // damaged share an answer.
    switch (json.status) {
    case GunzipStatus::ok:
        break;
    case GunzipStatus::too_large:
        return reply(call, 413, "발송 파일의 크기가 허용 범위를 초과했습니다.");
    case GunzipStatus::not_gzip:
    case GunzipStatus::corrupt:
        return reply(call, 400, "발송 파일을 읽을 수 없습니다.\r\n압축 형식을 확인해주세요.");
    }
    const SendOutcome out = process_send(call.db, *account, json.data, call.req.get_header_value("User-Agent"));
    // A refusal passes on process_send's own code and text, without the totals.
    if (out.code != 200)
        return reply(call, out.code, out.msg);
    // The counts go out as they are, but the balance is formatted text and the job number a
    // string.
    reply(call, 200, out.msg, [&](JsonWriter& w) {
        w.field("total", out.total)
            .field("fail", out.fail)
            .field("samenumber", out.samenumber)
            .field("notnumber", out.notnumber)
            .field("denyphone", out.denyphone)
            .field("money", format_won(out.money_after))
            .field("jobcode", std::to_string(out.job_id));
    });
}

} // namespace

void register_message_api(DevServer& server)
{
    server.post("/flatformconn/mymsg.php", mymsg);
    server.post("/flatformconn/imgfile.php", imgfile);
    server.post("/flatformconn/sendsms.php", sendsms);
}
