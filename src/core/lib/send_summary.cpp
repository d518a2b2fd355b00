/*
 * Gathers what the preview and the confirmation show about a send and renders it as rich-text
 * lines. summary_of copies the compose values but leaves `merge` at its defaults, whose limit of 0
 * makes send_info_lines skip the byte lines. For a merged send, the result of merge_bytes,
 * measured against message_byte_limit, belongs there before rendering.
 */
#include "lib/send_summary.h"

#include "config/cfg.h"
#include "lib/euckr.h"
#include "lib/send_counts.h"
#include "lib/send_data.h"

#include <algorithm>

SendSummary summary_of(const ComposeValues& c, const QString& sender_text)
{
    SendSummary s;
    s.panel_type = c.panel_type;
    s.sender_text = sender_text;
    s.reserve = c.reserve;
    s.reserve_date = c.reserve_date;
    s.reserve_hour = c.reserve_hour;
    s.reserve_min = c.reserve_min;
    s.split = c.split;
    s.split_per_min = c.split_per_min;
    s.split_per_person = c.split_per_person;
    // Slots may be empty strings, so only filled names count: two names and one empty slot give 2.
    s.image_count = static_cast<int>(
        std::count_if(c.filename.begin(), c.filename.end(), [](const QString& name) { return !name.isEmpty(); }));
    return s;
}

int message_byte_limit(const QString& panel_type)
{
    // Whatever is not exactly "sms", an empty type included, gets the larger limit.
    return panel_type == QLatin1String("sms") ? 90 : 2000;
}

MergeBytes merge_bytes(const QStringList& messages, int limit, int samples)
{
    MergeBytes out;
    out.limit = limit;
    for (int i = 0; i < messages.size(); ++i) {
        const std::optional<int> bytes = euckr_byte_count(messages[i]);
        // The -1 keeps samples[i] matched to messages[i] when a text cannot be measured.
        if (i < samples)
            out.samples << (bytes ? *bytes : -1);
        // A message lands in at most one of the two counters. With limit 90, a message of 90 bytes
        // passes and one of 91 is over.
        if (!bytes)
            ++out.unsendable;
        else if (*bytes > limit)
            ++out.over_limit;
    }
    return out;
}

QStringList send_info_lines(const SendSummary& s, int count, bool with_images)
{
    QStringList lines;
    lines << QStringLiteral("[발송유형] <span style='color:red'>%1발송</span>").arg(MSGTYPE.value(s.panel_type));
    lines << QStringLiteral("[발송건수] <span style='color:red'>%1</span>건").arg(count);
    // The lines are markup, so free text is escaped to show as typed.
    lines << QStringLiteral("[발신번호] %1").arg(s.sender_text.toHtmlEscaped());
    if (with_images && s.panel_type == QLatin1String("mms"))
        lines << QStringLiteral("[발송이미지] %1 건").arg(s.image_count);
    if (s.reserve)
        lines << QStringLiteral("[예약발송] %1 %2시 %3분 예약").arg(s.reserve_date, s.reserve_hour, s.reserve_min);
    if (s.split)
        lines << QStringLiteral("[분할발송] %1분간격으로 %2명씩 전송")
                     .arg(s.split_per_min.toHtmlEscaped(), s.split_per_person.toHtmlEscaped());
    const MergeBytes& m = s.merge;
    // with_images also tells the two callers' views apart: the confirmation mentions the byte
    // excess only when there is one, the preview even at 0.
    const bool confirming = with_images;
    if (m.limit > 0 && confirming && m.over_limit > 0)
        lines << QStringLiteral("<span style='color:red'>[바이트초과] %1건이 %2바이트를 넘습니다</span>")
                     .arg(with_thousands(m.over_limit))
                     .arg(m.limit);
    else if (m.limit > 0 && !confirming)
        lines << QStringLiteral("[바이트초과] <span style='color:red'>%1</span>건 (%2바이트 초과)")
                     .arg(with_thousands(m.over_limit))
                     .arg(m.limit);
    if (m.limit > 0 && m.unsendable > 0)
        lines << QStringLiteral("<span style='color:red'>[발송불가] %1건에 문자로 보낼 수 없는 글자가 있습니다</span>")
                     .arg(with_thousands(m.unsendable));
    return lines;
}
