/*
 * Replays the text one UTF-16 unit at a time, sending every event straight to the field, so one
 * character is handled before the next begins.
 */
#include "korean_typing.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>

void type_korean(QWidget* field, const QString& text)
{
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            QTest::keyClick(field, Qt::Key_Return);
        } else if (ch.unicode() < 0x80) {
            QTest::keyClick(field, ch.toLatin1());
        } else {
            // The commit event carries an empty preedit, which clears this one.
            QInputMethodEvent composing(QString(ch), {});
            QApplication::sendEvent(field, &composing);
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(field, &commit);
        }
    }
}
