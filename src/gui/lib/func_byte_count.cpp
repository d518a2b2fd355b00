/*
 * Holds text fields to a byte limit and reports the count. Both enforce_byte_limit overloads pass
 * their field's way of reading and writing to enforce, which measures, cuts if needed and then
 * warns.
 */
#include "lib/func_widgets.h"

#include "lib/euckr.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace {

template <typename Field, typename Read, typename Write>
std::optional<int> enforce(Field* field, int limit, const QString& warning, Read read, Write write)
{
    if (!field)
        return std::nullopt;
    const ByteLimitResult result = check_byte_limit(read(field), limit);
    if (!result.measurable)
        return std::nullopt;
    if (result.cut) {
        {
            // The field's own change notification is what called us; putting the cut back must not call again.
            const QSignalBlocker blocker(field);
            // The blocker silences the field for every listener, so callers have to take the new
            // count from the return value.
            write(field, result.text);
        }
        // Shown once the field holds the cut text and its signals work again.
        show_custom_warning(warning);
    }
    return result.byte_count;
}

} // namespace

std::optional<int> enforce_byte_limit(QPlainTextEdit* field, int limit, const QString& warning)
{
    return enforce(
        field, limit, warning, [](QPlainTextEdit* f) { return f->toPlainText(); },
        [](QPlainTextEdit* f, const QString& text) {
            f->setPlainText(text);
            // setPlainText leaves the cursor at the start, where further typing would go in front
            // of the text.
            f->moveCursor(QTextCursor::End);
        });
}

std::optional<int> enforce_byte_limit(QLineEdit* field, int limit, const QString& warning)
{
    return enforce(
        field, limit, warning, [](QLineEdit* f) { return f->text(); },
        [](QLineEdit* f, const QString& text) {
            f->setText(text);
            f->setCursorPosition(text.size());
        });
}

std::optional<int> get_byte_count(QPlainTextEdit* obj)
{
    // The saved-message editor keeps the long-message limit whatever type the composition has.
    constexpr int limit = 2000;
    return enforce_byte_limit(obj, limit, QStringLiteral("%1 바이트를 초과할 수 없습니다.").arg(limit));
}
