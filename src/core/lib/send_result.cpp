/*
 * Turns the JSON reply to a send into the message the user sees. read_send_result first decides
 * acceptance from `code`, and a reply that is not accepted returns at once with the service's
 * text. For an accepted one, count_of reads each count by itself, so a missing or odd count drops
 * only the wording that needs it.
 */
#include "lib/send_result.h"

#include "lib/send_counts.h"

#include <QStringList>

#include <cmath>
#include <optional>

namespace {

// A count as a whole number, given as a number or as its decimal text.
std::optional<qint64> count_of(const QJsonObject& result, const char* key)
{
    // A missing key gives an undefined value, which is neither number nor string and so ends as
    // nullopt.
    const QJsonValue v = result.value(QLatin1String(key));
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Text such as "inf" can parse, so finiteness is tested first. 12.5 is dropped. The 9e15 bound
    // stays below 2^53, where a double still holds whole numbers exactly, and keeps the cast in
    // range.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

SendResult read_send_result(const QJsonObject& result)
{
    SendResult out;
    const QJsonValue code = result.value(QStringLiteral("code"));
    out.accepted = code.isDouble() && code.toDouble() == 200;
    if (!out.accepted) {
        // A `msg` that is missing or not a string reads as empty and gets the fixed text.
        out.message = result.value(QStringLiteral("msg")).toString();
        if (out.message.isEmpty())
            out.message = QStringLiteral("발송 요청이 처리되지 않았습니다.");
        return out;
    }

    const auto total = count_of(result, "total");
    const auto fail = count_of(result, "fail");
    const auto same = count_of(result, "samenumber");
    const auto bad = count_of(result, "notnumber");
    const auto deny = count_of(result, "denyphone");
    QStringList lines;
    if (total && fail)
        lines << QStringLiteral("총 %1 중 %2 건이 발송 되었습니다.")
                     .arg(with_thousands(*total), with_thousands(*total - *fail));
    else if (total)
        lines << QStringLiteral("총 %1 건의 발송 요청이 접수 되었습니다.").arg(with_thousands(*total));
    else
        lines << QStringLiteral("발송 요청이 접수 되었습니다.");

    QStringList details;
    // These test presence, not value: a count of 0 is still listed. With fail 10, samenumber 3 and
    // notnumber 2, the last entry shows 5.
    if (same)
        details << QStringLiteral("중복번호 : %1건").arg(*same);
    if (bad)
        details << QStringLiteral("비정상번호 : %1건").arg(*bad);
    if (deny)
        details << QStringLiteral("수신거부 : %1건").arg(*deny);
    // As the service reports it, the refused numbers stay inside "기타".
    if (fail && same && bad)
        details << QStringLiteral("기타 : %1건").arg(*fail - *same - *bad);
    if (!details.isEmpty())
        lines << QLatin1Char('(') + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    lines << QStringLiteral("성공여부는 발송 결과를 이용해 주세요.");
    out.message = lines.join(QStringLiteral("<br />"));
    return out;
}
