/*
 * Checks what becomes of a composed text when the message type changes between SMS, limited to 90
 * bytes, and the long type, limited to 2000. Screen builds a whole main window from a fixed
 * record, and the tests work it through menu clicks and key events. Boxes that come up go to a
 * ModalRecorder, whose answer is set to press a button by its caption. After each step the panel's
 * type, text and byte label are compared, along with the highlighted menu button, since these have
 * to change together.
 */
#include "lib/btnmake.h"
#include "lib/euckr.h"
#include "lib/http_session.h"
#include "test_support.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/top_menu_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include <memory>

namespace {

// Forty-five of these fill the 90 bytes of an SMS exactly, which the tests use to stand right at
// the limit.
const QString kSyllable = QStringLiteral("가"); // 2 bytes

// A fixed user, so no account is created for these tests. The defaultmenu entry decides the type
// the panel opens with, and typed_overflow_goes_long relies on it being sms.
QVariantMap record()
{
    return {{QStringLiteral("usercode"), QStringLiteral("U123")},
            {QStringLiteral("userid"), QStringLiteral("tester")},
            {QStringLiteral("money"), QStringLiteral("100000")},
            {QStringLiteral("pay_sms"), 20},
            {QStringLiteral("pay_lms"), 50},
            {QStringLiteral("pay_mms"), 200},
            {QStringLiteral("defaultmenu"), QStringLiteral("sms")}};
}

QString counter(int count, int limit)
{
    return QStringLiteral("<span style='color:red'>%1</span> / %2 bytes").arg(count).arg(limit);
}

// Answers every box by clicking its button with this caption.
std::function<int(QDialog&)> click(const QString& caption)
{
    // The caption is captured by value, because the returned function is called long after this
    // one has ended. A dialog that is not a message box is rejected, so it cannot hold up the
    // test.
    return [caption](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box)
            return int(QDialog::Rejected);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == caption)
                button->click();
        }
        return box->result();
    };
}

// Sends one key event per character, so the byte limit is checked after each of them, as it is for
// a person typing. With setPlainText the whole text would arrive in one change. Characters stored
// as two QChars would be sent in halves, so keep to the basic plane.
void type_text(QWidget* field, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A long text of mixed characters, 150 bytes.
QString long_text()
{
    QString text;
    // Each round adds 9 bytes: 4 for the two syllables, 1 for the space, 3 for the letters and 1
    // for the line break. The loop ends after 17 rounds with 153 bytes. The cut keeps 16 rounds,
    // 144 bytes, plus 6 more that end on a whole character, which makes exactly 150.
    while (*euckr_byte_count(text) < 150)
        text += QStringLiteral("문자 abc\n");
    return check_byte_limit(text, 150).text;
}

struct Screen {
    Screen() : window(record(), std::make_shared<HttpSession>())
    {
        // Takes the boxes raised while the window is built and shown. It is gone when the
        // constructor ends, so a test's own recorder starts from zero.
        ModalRecorder construction;
        window.show();
        panel = window.main_content->left_panel;
    }
    // The type must be a key of the menu's buttons, since value() gives a null pointer for an
    // unknown one.
    void pick(const QString& type) { QTest::mouseClick(window.top_menu->buttons.value(type), Qt::LeftButton); }
    bool active(const QString& type) const { return window.top_menu->buttons.value(type)->is_active(); }

    MainWindow window;
    // Belongs to the window and is valid only as long as the window is.
    MessagePanelLeft* panel = nullptr;
};

} // namespace

class TestTypeSwitch : public QObject {
    Q_OBJECT
private slots:
    void switch_to_sms_asks_data();
    void switch_to_sms_asks();
    void typed_overflow_goes_long();
    void undo_brings_the_cut_back();
};

void TestTypeSwitch::switch_to_sms_asks_data()
{
    QTest::addColumn<bool>("agree");
    QTest::addRow("no keeps the long text") << false;
    QTest::addRow("yes cuts") << true;
}

// Runs once for each answer. Agreeing must cut the text and switch. Declining must leave text,
// title field, type and menu highlight as they were on LMS.
void TestTypeSwitch::switch_to_sms_asks()
{
    QFETCH(bool, agree);
    Screen screen;
    screen.pick(QStringLiteral("lms"));
    // The 150 bytes fit into an LMS, so setting the text raises no box, but they are too many for
    // an SMS.
    const QString text = long_text();
    screen.panel->content_edit->setPlainText(text);
    screen.panel->title_edit->setText(QStringLiteral("제목"));

    ModalRecorder modals;
    modals.answer = click(agree ? QStringLiteral("예") : QStringLiteral("아니오"));
    screen.pick(QStringLiteral("sms"));
    const QString kept = check_byte_limit(text, 90).text;
    // Counted from the text that is really kept, because a 2-byte character across the limit would
    // be dropped whole. Here ten rounds of 9 bytes fill the 90, so the question names 60 bytes.
    const int lost = 150 - *euckr_byte_count(kept);
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(),
             QStringLiteral("단문은 90바이트까지 보낼 수 있습니다. 90바이트를 넘는 %1바이트는 "
                            "지워집니다. 단문으로 바꾸시겠습니까?")
                 .arg(lost));
    QCOMPARE(modals.shown.first().buttons, (QStringList{QStringLiteral("예"), QStringLiteral("아니오")}));
    if (agree) {
        QCOMPARE(screen.panel->panel_type, QStringLiteral("sms"));
        QCOMPARE(screen.panel->content_edit->toPlainText(), kept);
        QCOMPARE(screen.panel->byte_label->text(), counter(*euckr_byte_count(kept), 90));
        QVERIFY(screen.active(QStringLiteral("sms")));
        QVERIFY(!screen.panel->title_edit->isVisible());
    } else {
        QCOMPARE(screen.panel->panel_type, QStringLiteral("lms"));
        QCOMPARE(screen.panel->content_edit->toPlainText(), text);
        QCOMPARE(screen.panel->byte_label->text(), counter(150, 2000));
        QVERIFY(screen.active(QStringLiteral("lms")));
        // The click was on the SMS button, so the highlight must not stay there once the switch is
        // declined.
        QVERIFY(!screen.active(QStringLiteral("sms")));
        QVERIFY(screen.panel->title_edit->isVisible());
    }
    // A text that fits is not asked about.
    screen.panel->content_edit->setPlainText(QStringLiteral("짧은 글"));
    // Goes through MMS because the panel is already on SMS in the "yes" row. This way the next
    // click is a real change in both rows.
    screen.pick(QStringLiteral("mms"));
    screen.pick(QStringLiteral("sms"));
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(screen.panel->panel_type, QStringLiteral("sms"));
}

void TestTypeSwitch::typed_overflow_goes_long()
{
    Screen screen;
    QCOMPARE(screen.panel->panel_type, QStringLiteral("sms"));
    ModalRecorder modals;
    type_text(screen.panel->content_edit, kSyllable.repeated(45));
    // Exactly 90 bytes are still allowed: the box belongs to the first byte beyond.
    QCOMPARE(modals.shown.size(), 0);
    modals.answer = click(QStringLiteral("장문으로 전환"));
    type_text(screen.panel->content_edit, QStringLiteral("x"));
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("90 바이트를 초과할 수 없습니다."));
    QCOMPARE(modals.shown.first().buttons, (QStringList{QStringLiteral("확인"), QStringLiteral("장문으로 전환")}));
    // The x is byte 91. Choosing the long message keeps it, where staying on SMS would have cut
    // it.
    QCOMPARE(screen.panel->content_edit->toPlainText(), kSyllable.repeated(45) + QStringLiteral("x"));
    QCOMPARE(screen.panel->panel_type, QStringLiteral("lms"));
    // The content area holds a type of its own beside the panel's, and the two must not drift
    // apart.
    QCOMPARE(screen.window.main_content->panel_type, QStringLiteral("lms"));
    QVERIFY(screen.active(QStringLiteral("lms")));
    QVERIFY(!screen.active(QStringLiteral("sms")));
    QVERIFY(screen.panel->title_edit->isVisible());
    QCOMPARE(screen.panel->byte_label->text(), counter(91, 2000));
    // Typing goes on in the long message.
    type_text(screen.panel->content_edit, QStringLiteral("yz"));
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(screen.panel->byte_label->text(), counter(93, 2000));
}

void TestTypeSwitch::undo_brings_the_cut_back()
{
    Screen screen;
    ModalRecorder modals;
    // Typed past the limit and cut with "확인": Ctrl+Z gives the typed character back, and the box offers the
    // long message again.
    type_text(screen.panel->content_edit, kSyllable.repeated(45) + QStringLiteral("x"));
    // No answer has been set on the recorder yet, so this first box ends without a switch and the
    // x is cut off.
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(screen.panel->content_edit->toPlainText(), kSyllable.repeated(45));
    modals.answer = click(QStringLiteral("장문으로 전환"));
    // Undo brings the text back to 91 bytes while the panel is still on SMS. The limit check
    // therefore runs again and raises the second box, which is now answered with the switch.
    QTest::keyClick(screen.panel->content_edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(modals.shown.size(), 2);
    QCOMPARE(screen.panel->content_edit->toPlainText(), kSyllable.repeated(45) + QStringLiteral("x"));
    QCOMPARE(screen.panel->panel_type, QStringLiteral("lms"));

    // Cut by the switch to SMS: back on LMS, Ctrl+Z brings the whole text back.
    const QString text = long_text();
    // Setting the whole text also clears the undo history, so the cut made by the switch below is
    // the step that Ctrl+Z takes back.
    screen.panel->content_edit->setPlainText(text);
    modals.answer = click(QStringLiteral("예"));
    screen.pick(QStringLiteral("sms"));
    QCOMPARE(screen.panel->content_edit->toPlainText(), check_byte_limit(text, 90).text);
    // The return to LMS has to come before the undo: on SMS the restored 150 bytes would be over
    // the limit again.
    screen.pick(QStringLiteral("lms"));
    QTest::keyClick(screen.panel->content_edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(screen.panel->content_edit->toPlainText(), text);
    QCOMPARE(screen.panel->byte_label->text(), counter(150, 2000));
    // The third box is the question before the switch to SMS. Neither the way back nor the undo
    // asks anything.
    QCOMPARE(modals.shown.size(), 3);
}

TEVANO_TEST_MAIN(TestTypeSwitch)
#include "test_type_switch.moc"
