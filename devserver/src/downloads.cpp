// The installer download named by version.php, and the order list as a spreadsheet.
#include "downloads.h"
#include "json_writer.h"
#include "server.h"
#include "settings.h"

#include <openssl/evp.h>
#include <xlsxwriter.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The size of one read, both for sending the installer and for hashing it.
constexpr size_t installer_chunk = 8192;

// Sends the file named in the settings, whatever name the URL asks for. The settings are read on
// each request, so a change applies from the next download; they can also slow the transfer, hide
// its length or break it off.
void installer(Call& call)
{
    const std::string path = get_setting(call.db, "update.file");
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return reply_html(call, 404, "<html><body><h1>404 Not Found</h1></body></html>");
    const bool with_length = get_setting(call.db, "update.no_length") != "1";
    const int64_t delay_ms = parse_int(get_setting(call.db, "update.chunk_delay_ms")).value_or(0);
    // A connection that drops after this many bytes, the full length announced all the same.
    const int64_t cut_after = parse_int(get_setting(call.db, "update.cut_after")).value_or(0);
    const size_t size = static_cast<size_t>(st.st_size);

    // Shared because the provider reads from it after this function has returned, and because a
    // std::function must be copyable while an ifstream is not.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    auto send_chunk = [file, delay_ms, cut_after, size](size_t offset, httplib::DataSink& sink) {
        // Returning false makes httplib drop the connection. With cut_after at 10000 the client
        // gets 8192 bytes, then 1808, and the call at offset 10000 ends it.
        if (cut_after > 0 && offset >= static_cast<size_t>(cut_after))
            return false;
        if (offset >= size) {
            // A chunked transfer has no length to go by, so done() is what tells httplib that the
            // body is complete.
            sink.done();
            return true;
        }
        if (delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        char buf[installer_chunk];
        file->seekg(static_cast<std::streamoff>(offset));
        // Both subtractions stay above zero, because the checks at the top have ruled out an
        // offset at or past either end.
        size_t want = std::min(installer_chunk, size - offset);
        if (cut_after > 0)
            want = std::min(want, static_cast<size_t>(cut_after) - offset);
        file->read(buf, static_cast<std::streamsize>(want));
        const auto got = static_cast<size_t>(file->gcount());
        // The file gave less than its size at the start promised; breaking off avoids calling
        // again at the same offset forever.
        if (got == 0)
            return false;
        return sink.write(buf, got);
    };
    call.res.status = 200;
    // The name comes from the URL, but the route's pattern admits only letters, digits, dot,
    // underscore and hyphen, so no quote or line break can get into the header.
    call.res.set_header("Content-Disposition", "attachment; filename=\"" + call.req.matches[1].str() + "\"");
    if (with_length) {
        // Giving the size makes httplib announce a Content-Length; the chunked form below leaves
        // the client without a total.
        call.res.set_content_provider(
            size, "application/octet-stream",
            [send_chunk](size_t offset, size_t, httplib::DataSink& sink) { return send_chunk(offset, sink); });
    } else {
        call.res.set_chunked_content_provider("application/octet-stream", send_chunk);
    }
}

struct OrderRow {
    int64_t id;
    std::string created, method, status;
    // In hundredths of the amount shown: the spreadsheet writes 1100000 as 11000.
    int64_t amount;
};

std::vector<OrderRow> orders_of(Db& db, int64_t account_id)
{
    std::vector<OrderRow> rows;
    auto st =
        db.prepare("SELECT id, created, method, amount, status FROM orders WHERE account_id = ? ORDER BY id DESC");
    st.bind(1, account_id);
    // The struct has status before amount while the query has them the other way round, hence
    // column 4 before column 3.
    while (st.step())
        rows.push_back({st.int64(0), st.text(1), st.text(2), st.text(4), st.int64(3)});
    return rows;
}

// Quotes a cell only if it holds a comma, a quote or a line break, and doubles the quotes inside,
// so a"b becomes "a""b".
std::string csv_cell(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

// The library writes to a path, so the workbook goes through a temporary file that is read back
// and deleted. The random part of the name keeps requests made at the same time apart.
std::string orders_xlsx(const std::vector<OrderRow>& rows, const std::string& dir)
{
    const std::string path = dir + "/orderlist-" + random_hex(6) + ".xlsx";
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb)
        throw std::runtime_error("cannot create workbook");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "충전내역");
    const char* headers[] = {"주문번호", "주문일시", "결제수단", "충전금액", "상태"};
    for (lxw_col_t c = 0; c < 5; ++c)
        worksheet_write_string(ws, 0, c, headers[c], nullptr);
    lxw_row_t r = 1;
    for (const auto& o : rows) {
        // The order number is the id plus 100000 with a T in front, so id 42 shows as T100042. The
        // CSV branch builds it separately and must stay the same.
        worksheet_write_string(ws, r, 0, ("T" + std::to_string(100000 + o.id)).c_str(), nullptr);
        worksheet_write_string(ws, r, 1, o.created.c_str(), nullptr);
        worksheet_write_string(ws, r, 2, o.method.c_str(), nullptr);
        // Written as a number, not as text, so that it can be summed in the spreadsheet.
        worksheet_write_number(ws, r, 3, static_cast<double>(o.amount) / 100.0, nullptr);
        worksheet_write_string(ws, r, 4, o.status.c_str(), nullptr);
        ++r;
    }
    // Closing is what writes the file and frees the workbook, so the result has to be tested
    // before reading it back, and wb must not be used afterwards.
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write workbook");
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    unlink(path.c_str());
    return bytes.str();
}

// Any type other than csv, including none, gets the xlsx form. An account without orders gets a
// file with just the headings.
void orderlist_excel(Call& call)
{
    const auto account = page_account_of(call);
    if (!account)
        return;
    const auto rows = orders_of(call.db, account->id);
    const std::string type = call.query_value("type");
    const std::string base = "orderlist_" + local_date_compact();
    call.res.status = 200;
    if (type == "csv") {
        // The three bytes in front are the UTF-8 byte order mark, by which Excel recognises the
        // encoding of the Korean text.
        std::string csv = "\xEF\xBB\xBF주문번호,주문일시,결제수단,충전금액,상태\r\n";
        for (const auto& o : rows)
            csv += "T" + std::to_string(100000 + o.id) + "," + csv_cell(o.created) + "," + csv_cell(o.method) + "," +
                   format_won(o.amount) + "," + csv_cell(o.status) + "\r\n";
        call.res.set_header("Content-Disposition", "attachment; filename=\"" + base + ".csv\"");
        call.res.set_content(csv, "text/csv; charset=utf-8");
        return;
    }
    call.res.set_header("Content-Disposition", "attachment; filename=\"" + base + ".xlsx\"");
    call.res.set_content(orders_xlsx(rows, call.server.data_dir()),
                         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

} // namespace

// The setting decides first: "none" gives an empty result, any other text is returned unchanged,
// and only an empty setting leads to hashing the file. An empty result also stands for a file that
// can't be opened, so callers must expect one.
std::string installer_sha256(Db& db)
{
    const std::string given = get_setting(db, "update.sha256");
    if (given == "none")
        return {};
    if (!given.empty())
        return given;
    const std::string path = get_setting(db, "update.file");
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in)
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return {};
    char buf[installer_chunk];
    // The last, shorter read fails but still delivers bytes, which gcount reveals: 20000 bytes are
    // hashed as 8192, 8192 and 3616. When the size is an exact multiple, the extra read delivers
    // nothing and ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(in.gcount()));
        if (!in)
            break;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0x3f becomes "3f".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0xf]);
    }
    return out;
}

void register_downloads(DevServer& server)
{
    // The bracketed part is what installer reads as matches[1]. It can't contain a slash, so
    // longer paths don't reach the handler.
    server.get(R"(/download/([A-Za-z0-9._-]+))", installer);
    server.get("/appweb2/orderlist_excel.php", orderlist_excel);
}
