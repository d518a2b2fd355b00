#include "lib/func_widgets.h"

#include "lib/euckr.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>

std::optional<int> get_byte_count(QPlainTextEdit* obj)
{
    constexpr int limit = 2000;
    if (!obj)
        return std::nullopt;
    const ByteLimitResult result = check_byte_limit(obj->toPlainText(), limit);
    if (!result.measurable)
        return std::nullopt;
    if (result.cut) {
        {
            // The field's own change notification is what called us; putting the cut back must not call again.
            const QSignalBlocker blocker(obj);
            obj->setPlainText(result.text);
            obj->moveCursor(QTextCursor::End);
        }
        show_custom_warning(QStringLiteral("%1 바이트를 초과할 수 없습니다.").arg(limit));
    }
    return result.byte_count;
}
