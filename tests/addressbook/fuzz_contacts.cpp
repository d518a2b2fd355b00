// libFuzzer target: any bytes as an address-book reply, handed to ContactReplyReader in pieces whose sizes
// follow from the first byte, give what read_contact_reply gives for the whole reply at once: the same total
// and contacts, byte for byte, or the same error. The first byte also picks the status and how many
// contacts the caller takes before it declines the rest. Where the pieces are cut never makes the reader
// leave to the whole-reply path a reply that it takes when handed in one piece.

#include "lib/addressbook.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Outcome {
    std::string text;
    int handed = 0;
    int limit = 0; // contacts taken before declining, 0 for all

    bool take(const ContactText& c)
    {
        for (const std::string_view field : {c.parentname, c.midname, c.name, c.phone, c.memo1, c.memo2}) {
            text += std::to_string(field.size()) + ':';
            text.append(field);
        }
        text += '\n';
        return limit == 0 || ++handed < limit;
    }
    void end(const std::optional<qint64>& total, const QString& error)
    {
        text += total ? "total " + std::to_string(*total) : "error " + error.toStdString();
    }
};

} // namespace

// Qt 5.15's own JSON reader, which the whole-reply path falls back to, loses a few bytes when a key repeats
// after a list or object value ({"a":[1],"a":2}); its frames are all Qt's, without names.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t seed = data[0];
    HttpReply reply;
    reply.status = seed & 0x80 ? 500 : 200;
    reply.body = QByteArray(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const int limit = (seed >> 4) & 0x07;

    Outcome whole;
    whole.limit = limit;
    qint64 whole_announced = -1;
    QString whole_error;
    const auto whole_total = read_contact_reply(
        reply, [&](qint64 t) { whole_announced = t; }, [&](const ContactText& c) { return whole.take(c); },
        &whole_error);
    whole.end(whole_total, whole_error);

    Outcome streamed;
    streamed.limit = limit;
    qint64 announced = -1;
    bool restarted = false;
    ContactReplyReader reader([&](qint64 t) { announced = t; }, [&](const ContactText& c) { return streamed.take(c); },
                              [&] {
                                  streamed = Outcome();
                                  streamed.limit = limit;
                                  announced = -1;
                                  restarted = true;
                              });
    std::uint32_t state = seed;
    for (int at = 0; at < reply.body.size();) {
        state = state * 1103515245u + 12345u;
        const int piece = std::min(reply.body.size() - at, 1 + int(state >> 16) % (seed % 2 ? 7 : 4096));
        reader.feed(reply.body.mid(at, piece));
        at += piece;
    }
    QString error;
    const auto total = reader.finish(reply.status, &error);
    streamed.end(total, error);
    if (streamed.text != whole.text || announced != whole_announced)
        std::abort();

    Outcome one_piece;
    one_piece.limit = limit;
    bool one_piece_restarted = false;
    ContactReplyReader one_piece_reader(
        {}, [&](const ContactText& c) { return one_piece.take(c); }, [&] { one_piece_restarted = true; });
    one_piece_reader.feed(reply.body);
    QString one_piece_error;
    one_piece_reader.finish(reply.status, &one_piece_error);
    if (restarted != one_piece_restarted)
        std::abort();
    return 0;
}
