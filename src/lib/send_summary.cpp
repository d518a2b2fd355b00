/*
 * Condenses the compose values into a SendSummary and turns that into rich-text lines for display.
 * The lines depend only on the summary, the count and the image flag.
 */
#include "lib/send_summary.h"

#include "config/cfg.h"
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
    // Empty names are unfilled slots: "a.jpg", "" and "b.jpg" count as 2.
    s.image_count = static_cast<int>(
        std::count_if(c.filename.begin(), c.filename.end(), [](const QString& name) { return !name.isEmpty(); }));
    return s;
}

QStringList send_info_lines(const SendSummary& s, int count, bool with_images)
{
    QStringList lines;
    lines << QStringLiteral("[발송유형] <span style='color:red'>%1발송</span>").arg(MSGTYPE.value(s.panel_type));
    lines << QStringLiteral("[발송건수] <span style='color:red'>%1</span>건").arg(count);
    // Escaped because the lines are rich text; a "<" in the sender would otherwise be read as
    // markup.
    lines << QStringLiteral("[발신번호] %1").arg(s.sender_text.toHtmlEscaped());
    if (with_images && s.panel_type == QLatin1String("mms"))
        lines << QStringLiteral("[발송이미지] %1 건").arg(s.image_count);
    if (s.reserve)
        lines << QStringLiteral("[예약발송] %1 %2시 %3분 예약").arg(s.reserve_date, s.reserve_hour, s.reserve_min);
    // Both values go into one arg call, so a "%2" inside the first is not substituted again. With
    // 5 and 100 the line reads "5분간격으로 100명씩 전송".
    if (s.split)
        lines << QStringLiteral("[분할발송] %1분간격으로 %2명씩 전송").arg(s.split_per_min.toHtmlEscaped(),
                                                                    s.split_per_person.toHtmlEscaped());
    return lines;
}
