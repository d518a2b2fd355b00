/*
 * Runs the devserver binary as a child process and talks to it over verified HTTPS on behalf of
 * tests. start launches it with a temporary data folder and learns its port from the banner, so it
 * must succeed before client is of use. Admin commands and the journal reader work on that same
 * folder. The request helpers all end in make_reply, which folds transport failure, status, body
 * and JSON into one Reply. The remaining functions build payloads: compressed bodies and encoded
 * pictures.
 */
#include "devserver_harness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <zlib.h>

#include <csignal>

#include <stdexcept>

// Only configures the process; start launches it. Ignoring SIGPIPE affects the whole test program,
// not just this object.
DevServerProcess::DevServerProcess()
{
    // A server that refuses an upload midway closes the socket; writing on must not kill the test.
    signal(SIGPIPE, SIG_IGN);
    process_.setProgram(QStringLiteral(TEVANO_DEVSERVER_BIN));
    // The server's own complaints belong in the test log.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// Asks the server to end and kills it after five seconds. Waiting here matters because dir_ is
// destroyed afterwards and removes the folder the server writes to.
DevServerProcess::~DevServerProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

// Port 0 leaves the choice of a free port to the launch, so the number is known only once the
// banner has been read.
bool DevServerProcess::start(const QString& demo_password)
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // The lifetime ends a server whose test crashed before stopping it.
    process_.setArguments({QStringLiteral("--data"), dir_.path(), QStringLiteral("--port"), QStringLiteral("0"),
                           QStringLiteral("--demo-password"), demo_password, QStringLiteral("--lifetime"),
                           QStringLiteral("900")});
    process_.start();
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return false;
    }
    // Three banner lines: the address, the CA, the demo login.
    while (banner_.count(QLatin1Char('\n')) < 3) {
        if (!process_.waitForReadyRead(30000)) {
            error_ = QStringLiteral("no banner (the server's errors are above)");
            return false;
        }
        // A read may deliver part of a line or several at once, so the text accumulates and the
        // loop counts newlines, not reads.
        banner_ += QString::fromUtf8(process_.readAllStandardOutput());
    }
    // The multiline option lets ^ and $ match at each line, so the address is found wherever it
    // stands in the banner.
    const auto m = QRegularExpression(QStringLiteral("^listening on https://127\\.0\\.0\\.1:(\\d+)$"),
                                      QRegularExpression::MultilineOption)
                       .match(banner_);
    if (!m.hasMatch()) {
        error_ = QStringLiteral("unexpected banner: ") + banner_;
        return false;
    }
    port_ = m.captured(1).toInt();
    return true;
}

// Starts a second, short-lived process on the same data folder, whether or not the server is
// running. A failed start, a timeout of two minutes or a crash leaves exit_code at -1, apart from
// the codes the command itself returns.
DevServerProcess::AdminResult DevServerProcess::admin(const QStringList& args) const
{
    QProcess p;
    p.setProgram(QStringLiteral(TEVANO_DEVSERVER_BIN));
    p.setArguments(QStringList{QStringLiteral("--data"), dir_.path()} + args);
    p.start();
    AdminResult r;
    if (!p.waitForFinished(120000))
        return r;
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Trimming removes the final newline, so add_account can return this text directly as the
    // usercode.
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

// The password is derived from the id: account "kim" gets "pw-kim", which a test can then pass to
// login_session.
QString DevServerProcess::add_account(const QString& id, const QStringList& extra) const
{
    const auto r = admin(QStringList{QStringLiteral("add-account"), QStringLiteral("--id"), id,
                                     QStringLiteral("--password"), QStringLiteral("pw-") + id} +
                         extra);
    return r.exit_code == 0 ? r.out : QString();
}

// Needs a successful start, since port_ is 0 until then and the CA file is looked up in the
// server's data folder.
std::unique_ptr<httplib::SSLClient> DevServerProcess::client(const std::string& host) const
{
    auto c = std::make_unique<httplib::SSLClient>(host, port_);
    c->set_ca_cert_path(utf8(ca_path()).c_str());
    c->enable_server_certificate_verification(true);
    c->set_connection_timeout(10, 0);
    c->set_read_timeout(120, 0);
    c->set_write_timeout(120, 0);
    return c;
}

// Rereads the file on each call, so a later call also sees newer lines. An unreadable line still
// takes its place in the vector, which keeps indexes in step with the file; a file that cannot be
// opened gives an empty vector.
std::vector<QJsonObject> DevServerProcess::journal() const
{
    std::vector<QJsonObject> lines;
    QFile f(journal_path());
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        lines.push_back(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

namespace {

Reply make_reply(const httplib::Result& res)
{
    Reply r;
    // No response at all, such as a dropped connection, leaves status at 0, which no HTTP reply
    // carries.
    if (!res)
        return r;
    r.status = res->status;
    r.body = res->body;
    r.headers = res->headers;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(res->body), &err);
    // Valid JSON that is an array does not count; its text is still available in body.
    r.is_json = err.error == QJsonParseError::NoError && doc.isObject();
    if (r.is_json)
        r.json = doc.object();
    return r;
}

httplib::Headers with_agent(httplib::Headers headers)
{
    // Headers is a multimap, so adding without this check would send a second User-Agent beside
    // the caller's own.
    if (headers.find("User-Agent") == headers.end())
        headers.emplace("User-Agent", "Tevano PC");
    return headers;
}

} // namespace

Reply post_form(httplib::SSLClient& client, const std::string& path, const Fields& fields,
                const httplib::Headers& headers)
{
    httplib::Params params;
    std::string body;
    // Pairs go out in the given order with repeats kept: a=1 and a=2 become "a=1&a=2". Names are
    // encoded as well as values.
    for (const auto& [k, v] : fields) {
        if (!body.empty())
            body.push_back('&');
        body += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
    }
    return make_reply(client.Post(path.c_str(), with_agent(headers), body, "application/x-www-form-urlencoded"));
}

// Page 1 with a scale of 1000000 makes one page large enough for the whole book.
Fields whole_address_book(const std::string& usercode)
{
    return {{"mode", "list"}, {"usercode", usercode}, {"toptree", ""}, {"midtree", ""},
            {"keyword", ""},  {"field", "name"},      {"page", "1"},   {"scale", "1000000"}};
}

Reply post_multipart(httplib::SSLClient& client, const std::string& path, const httplib::MultipartFormDataItems& items,
                     const httplib::Headers& headers)
{
    return make_reply(client.Post(path.c_str(), with_agent(headers), items));
}

Reply get_page(httplib::SSLClient& client, const std::string& path, const httplib::Headers& headers)
{
    return make_reply(client.Get(path.c_str(), with_agent(headers)));
}

std::string login_session(httplib::SSLClient& client, const std::string& userid, const std::string& password)
{
    const Reply r =
        post_form(client, "/flatformconn/login.php", {{"mode", "login"}, {"userid", userid}, {"userpw", password}});
    for (const auto& [name, value] : r.headers) {
        // "PHPSESSID=" is 10 characters long. In "PHPSESSID=abc; path=/" the semicolon is at 13,
        // so 3 characters are taken; with no semicolon the length becomes huge and substr stops at
        // the end.
        if (name == "Set-Cookie" && value.rfind("PHPSESSID=", 0) == 0)
            return value.substr(10, value.find(';') - 10);
    }
    return {};
}

std::string gzip(const std::string& data, int level)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The bound leaves room for the whole output, so a single deflate call with Z_FINISH can
    // complete the stream.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // Released before the result is checked, so the throw below leaks nothing; total_out stays
    // readable in zs.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    return out;
}

// Three MiB come out as a 10-byte header, three copies of the block, a 2-byte final block and an
// 8-byte trailer. Size zero passes the check and gives a valid empty member.
std::string gzip_of_zeros(size_t size)
{
    constexpr size_t piece = 1u << 20;
    if (size % piece != 0)
        throw std::invalid_argument("gzip_of_zeros: not a whole number of MiB");
    // Raw deflate of one MiB from a fresh stream, ended by a full flush: non-final blocks that end on a byte
    // and refer to nothing before them, so copies of it one after another are one valid stream.
    const std::string zeros(piece, '\0');
    z_stream zs{};
    // Negative window bits give raw deflate without header or trailer, both of which are written
    // by hand below.
    if (deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string blocks(deflateBound(&zs, piece) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    zs.avail_in = static_cast<uInt>(piece);
    zs.next_out = reinterpret_cast<Bytef*>(blocks.data());
    zs.avail_out = static_cast<uInt>(blocks.size());
    const int rc = deflate(&zs, Z_FULL_FLUSH);
    const uLong produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_OK || zs.avail_in != 0)
        throw std::runtime_error("deflate");
    blocks.resize(produced);

    const uLong piece_crc = crc32(0L, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(piece));
    uLong crc = crc32(0L, Z_NULL, 0);
    // The explicit length is needed because the literal contains NUL bytes, at which a plain
    // conversion would stop.
    std::string out("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
    out.reserve(10 + blocks.size() * (size / piece) + 10);
    for (size_t done = 0; done < size; done += piece) {
        out += blocks;
        // Derives the checksum of the joined data from the two checksums and the length, without
        // reading the zeros again.
        crc = crc32_combine(crc, piece_crc, static_cast<z_off_t>(piece));
    }
    // An empty final block with the fixed codes, then the CRC and the length mod 2^32, both little-endian.
    out += std::string("\x03\0", 2);
    for (const uLong word : {crc, static_cast<uLong>(size & 0xffffffffu)})
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((word >> shift) & 0xff);
    return out;
}

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

// Noise comes from the global generator, so those pictures differ from call to call; without it
// the single colour compresses to very little.
std::string image_bytes(int w, int h, const char* format, bool noise)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    if (noise) {
        auto* rng = QRandomGenerator::global();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, rng->generate());
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, 95);
    return bytes.toStdString();
}
