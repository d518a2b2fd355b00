/*
 * Drives a MessagePanelLeft the way a user does, with key presses, clicks and input-method events,
 * and checks its texts, byte counter, widget states and the dialogs it raises. Most tests take a
 * fresh panel from make_panel and then put a ModalRecorder on the stack, which collects the modal
 * dialogs opened while it lives and can answer them. A slot ending in _data supplies the rows for
 * its namesake, and counter() and over() build the expected label and warning strings. Two tests
 * run the panel inside a whole MainWindow, because page switches and the idle countdown only exist
 * there. A recorder has to be in place before the action that opens a dialog.
 */
#include "config/kor.h"
#include "lib/btnmake.h"
#include "lib/calendar.h"
#include "lib/euckr.h"
#include "lib/func.h"
#include "lib/http_session.h"
#include "log_capture.h"
#include "test_support.h"
#include "ui/bottom_bar.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/top_menu_bar.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QStyle>
#include <QStyleFactory>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QtTest>

#include <memory>

namespace {

const QString kSyllable = QStringLiteral("가"); // 2 bytes
const QString kMakeUp = QStringLiteral("똠");   // 8 bytes
// It has no EUC-KR form, so it leads to the unsendable-character warning instead of being
// measured.
const QString kEmoji = QStringLiteral("😀");
// Four syllables of 2 bytes and ten digits make 18 bytes, a sum the rows of
// advertising_notice_never_cut_data rely on.
const QString kSuffix = QStringLiteral("무료거부0801234567");

// The user record a panel is built from. The split permission sits one level down, in dealerinfo:
// "N" makes the panel refuse split sending, while a dealerinfo without the key still allows it, as
// split_allowed checks.
QVariantMap record(const QString& use_split = QStringLiteral("Y"))
{
    return {{QStringLiteral("usercode"), QStringLiteral("U123")},
            {QStringLiteral("userid"), QStringLiteral("tester")},
            {QStringLiteral("money"), QStringLiteral("100000")},
            {QStringLiteral("dealerinfo"), QVariantMap{{QStringLiteral("use_split"), use_split}}},
            {QStringLiteral("defaultmenu"), QStringLiteral("sms")}};
}

// A panel as the content area builds it; nothing answers here, so its sender-number request fails.
std::unique_ptr<MessagePanelLeft> make_panel(const QString& type = QStringLiteral("sms"),
                                             const QVariantMap& data = record())
{
    // Declared before the panel so that it takes the warning raised by the failing request. It
    // ends with this function, so a recorder made by the test afterwards starts from zero.
    ModalRecorder construction;
    // The panel starts as SMS whatever type is asked for, and update_panel then switches it, so
    // the LMS and MMS tests go through the switch as well.
    auto panel = std::make_unique<MessagePanelLeft>(data, QStringLiteral("sms"));
    panel->update_panel(type);
    panel->update_byte_count();
    panel->show_multi_tab_ui(type);
    // isVisible() is false for every child until the panel itself is shown, so the visibility
    // checks depend on this call.
    panel->show();
    return panel;
}

// The exact rich text of the byte label. The count is red at any value, not only at the limit:
// counter(4, 90) gives a red 4 followed by " / 90 bytes".
QString counter(int count, int limit)
{
    return QStringLiteral("<span style='color:red'>%1</span> / %2 bytes").arg(count).arg(limit);
}

// The warning for message text over its limit. The title has a longer wording of its own, spelled
// out in the title tests.
QString over(int limit)
{
    return QStringLiteral("%1 바이트를 초과할 수 없습니다.").arg(limit);
}

// Sends one key event per UTF-16 unit, so the panel reacts after each character as it does with a
// real keyboard. An emoji is two units and would arrive in halves, which is why the tests send it
// with a single sendKeyEvent.
void type_text(QWidget* field, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// What an input method sends: the syllable being composed, and what it commits.
void compose(QWidget* field, const QString& preedit, const QString& commit = QString())
{
    QList<QInputMethodEvent::Attribute> attributes;
    // Puts a visible cursor behind the syllable being composed. With an empty preedit there is
    // nothing to place it in, and such an event ends the composition.
    if (!preedit.isEmpty())
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1);
    QInputMethodEvent event(preedit, attributes);
    if (!commit.isEmpty())
        event.setCommitString(commit);
    // sendEvent delivers at once, so the event may live on the stack and the caller can check the
    // field on its next line.
    QApplication::sendEvent(field, &event);
}

// The syllable under composition is missing from toPlainText(); Qt keeps it in the layout of the
// block holding the cursor, so it has to be read from there.
QString preedit_of(QPlainTextEdit* edit)
{
    return edit->textCursor().block().layout()->preeditAreaText();
}

// Lets deferred checks run. The second pass picks up work that was only queued during the first.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs each private slot as a test and calls a _data slot before the test it belongs to.
// There are no data members and no init or cleanup slots, so each test builds its own panel or
// window and none relies on what another left behind.
class TestMessagePanel : public QObject {
    Q_OBJECT
private slots:
    void initial_state();
    void drop_down_lists_show_the_chosen_entry_data();
    void drop_down_lists_show_the_chosen_entry();
    void layout_by_type_data();
    void layout_by_type();

    void byte_limit_live_data();
    void byte_limit_live();
    void typing_to_the_limit();
    void switch_to_sms_cuts();
    void unsendable_character_is_said();
    void title_limit_data();
    void title_limit();
    void composition_is_never_cut();
    void composition_in_title();
    void paste_schedules_a_count();

    void advertising_round_trip_data();
    void advertising_round_trip();
    void advertising_notice_never_cut_data();
    void advertising_notice_never_cut();

    void reservation_fields();
    void calendar_popup_from_field_and_button();
    void split_refused_once();
    void split_allowed();
    void split_validators_data();
    void split_validators();
    void insert_name_replaces_selection();
    void special_char_from_panel();
    void sender_list_without_connection();
    void storage_and_image_buttons_open_their_windows();
    void event_filter_in_main_window();
};

// Pins down what a new SMS panel shows before any input: captions, limits, defaults, and which
// fields start disabled.
void TestMessagePanel::initial_state()
{
    // The panel fills its hour and minute lists from the clock while it is built. Taking the time
    // on both sides lets the later checks accept either value when the minute turns in between.
    const QTime before = QTime::currentTime();
    auto panel = make_panel();
    const QTime after = QTime::currentTime();
    QCOMPARE(panel->panel_type, QStringLiteral("sms"));
    QCOMPARE(panel->usercode, QStringLiteral("U123"));
    QVERIFY(panel->session);
    QCOMPARE(panel->filename, (QStringList{QString(), QString(), QString()}));
    QCOMPARE(panel->image_paths, (QStringList{QString(), QString(), QString()}));
    // The popup does not exist until the calendar is first opened.
    QVERIFY(!panel->calendar);
    QCOMPARE(panel->width(), 250);

    QCOMPARE(panel->title_edit->placeholderText(), QStringLiteral("제목을 입력하세요"));
    QCOMPARE(panel->title_edit->maxLength(), 40);
    QCOMPARE(panel->title_edit->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(!panel->title_edit->isVisible());
    QCOMPARE(panel->content_edit->placeholderText(), QStringLiteral("내용을 입력하세요"));
    QCOMPARE(panel->content_edit->document()->documentMargin(), 5.0);
    QCOMPARE(panel->byte_label->text(), counter(0, 90));
    QCOMPARE(panel->byte_label->textFormat(), Qt::RichText);
    QVERIFY(!panel->image_button->isVisible());
    QCOMPARE(panel->image_button->text(), QStringLiteral("이미지 첨부"));

    QCOMPARE(panel->chk_reject->text(), QStringLiteral("광고표기 사용"));
    QVERIFY(!panel->chk_reject->isChecked());
    QCOMPARE(panel->chk_reject->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(panel->btn_reject_manage->text(), QStringLiteral("수신거부 관리"));
    // With the request failed, the list holds just its prompt, and that entry carries empty data.
    QCOMPARE(panel->sender_combo->count(), 1);
    QCOMPARE(panel->sender_combo->currentText(), QStringLiteral("발신번호선택"));
    QCOMPARE(panel->sender_combo->currentData().toString(), QString());
    QCOMPARE(panel->btn_refresh_sender->text(), QStringLiteral("새로고침"));

    QCOMPARE(panel->chk_reserve->text(), QStringLiteral("예약발송"));
    QVERIFY(!panel->chk_reserve->isChecked());
    QCOMPARE(panel->chk_reserve->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(panel->date_edit->isReadOnly());
    QCOMPARE(panel->date_edit->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(panel->date_edit->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(panel->hour_combo->count(), 24);
    QCOMPARE(panel->hour_combo->itemText(0), QStringLiteral("00"));
    QCOMPARE(panel->hour_combo->itemText(23), QStringLiteral("23"));
    QCOMPARE(panel->min_combo->count(), 60);
    QCOMPARE(panel->min_combo->itemText(59), QStringLiteral("59"));
    QVERIFY(panel->hour_combo->currentText().toInt() == before.hour() ||
            panel->hour_combo->currentText().toInt() == after.hour());
    QVERIFY(panel->min_combo->currentText().toInt() == before.minute() ||
            panel->min_combo->currentText().toInt() == after.minute());
    // An initializer list needs one element type, hence the casts from the different widget
    // classes to QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(panel->date_edit), static_cast<QWidget*>(panel->calendar_button),
                       static_cast<QWidget*>(panel->hour_combo), static_cast<QWidget*>(panel->min_combo)})
        QVERIFY(!w->isEnabled());

    QCOMPARE(panel->chk_split->text(), QStringLiteral("분할발송"));
    QVERIFY(!panel->chk_split->isChecked());
    QCOMPARE(panel->split_per_min->text(), QStringLiteral("10"));
    QCOMPARE(panel->split_per_person->text(), QStringLiteral("1000"));
    // The mask drops the vertical alignment bits, so the comparison looks at the horizontal part
    // alone.
    QCOMPARE(panel->split_per_min->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QVERIFY(!panel->split_per_min->isEnabled());
    QVERIFY(!panel->split_per_person->isEnabled());
}

// The title field appears for LMS and MMS, the image button for MMS only.
void TestMessagePanel::layout_by_type_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("title");
    QTest::addColumn<bool>("image");
    QTest::addRow("sms") << QStringLiteral("sms") << false << false;
    QTest::addRow("lms") << QStringLiteral("lms") << true << false;
    QTest::addRow("mms") << QStringLiteral("mms") << true << true;
}

// Rows top to bottom with the sizes of the widget table; the pictures go to TEVANO_SCREENSHOT_DIR when set.
void TestMessagePanel::layout_by_type()
{
    QFETCH(QString, type);
    QFETCH(bool, title);
    QFETCH(bool, image);
    auto panel = make_panel(type);
    // Fixes the column at 250 pixels wide; the positions below follow from that width and a margin
    // of 10 on each side.
    panel->resize(250, 700);
    panel->content_edit->setPlainText(QStringLiteral("안녕하세요 테바노입니다."));
    // The pending layout work has to run first, or the geometry below would still be that of the
    // earlier size.
    QApplication::processEvents();
    QCOMPARE(panel->title_edit->isVisible(), title);
    QCOMPARE(panel->image_button->isVisible(), image);
    QVERIFY(panel->byte_label->isVisible());

    // Positions are mapped into the panel's own coordinates, so widgets with different parents can
    // be compared on one scale.
    const auto top = [&](QWidget* w) { return w->mapTo(panel.get(), QPoint(0, 0)).y(); };
    const auto left = [&](QWidget* w) { return w->mapTo(panel.get(), QPoint(0, 0)).x(); };
    if (title) {
        QCOMPARE(panel->title_edit->height(), 30);
        QVERIFY(top(panel->title_edit) < top(panel->content_edit));
    }
    QCOMPARE(panel->content_edit->height(), 300);
    QCOMPARE(left(panel->content_edit), 10);
    // 250 less the two margins of 10 leaves 230.
    QCOMPARE(panel->content_edit->width(), 230);
    QCOMPARE(panel->byte_label->height(), 19);
    QVERIFY(top(panel->byte_label) >= top(panel->content_edit) + 300);
    // The counter's right edge lies at 235: the panel width, less the margin of 10, less 5 more.
    QCOMPARE(left(panel->byte_label) + panel->byte_label->width(), 250 - 10 - 5);
    if (image) {
        QVERIFY(panel->image_button->width() >= 88);
        QCOMPARE(panel->image_button->height(), 19);
        QCOMPARE(top(panel->image_button), top(panel->byte_label));
        // The caption must leave at least 25 pixels of the button's width free.
        QVERIFY(panel->image_button->fontMetrics().horizontalAdvance(panel->image_button->text()) <=
                panel->image_button->width() - 25);
    }
    for (QPushButton* b : {panel->btn_special_char, panel->btn_insert_name, panel->btn_save_msg, panel->btn_storage})
        QCOMPARE(b->size(), QSize(105, 26));
    QCOMPARE(top(panel->btn_special_char), top(panel->btn_insert_name));
    // Rows of this button block are 26 pixels high with a gap of 5, so the second row starts 31
    // below the first; the columns likewise step by 105 + 5.
    QCOMPARE(top(panel->btn_save_msg), top(panel->btn_special_char) + 26 + 5);
    QCOMPARE(left(panel->btn_insert_name), left(panel->btn_special_char) + 105 + 5);
    QCOMPARE(left(panel->btn_storage), left(panel->btn_insert_name));
    QCOMPARE(panel->chk_reject->height(), 30);
    QCOMPARE(panel->btn_reject_manage->size(), QSize(105, 30));
    QCOMPARE(top(panel->chk_reject), top(panel->btn_save_msg) + 26 + 5);
    QCOMPARE(panel->sender_combo->height(), 25);
    QCOMPARE(panel->btn_refresh_sender->size(), QSize(70, 25));
    QCOMPARE(top(panel->sender_combo), top(panel->chk_reject) + 30 + 20);
    QCOMPARE(panel->date_edit->size(), QSize(80, 25));
    QCOMPARE(panel->calendar_button->size(), QSize(20, 20));
    QCOMPARE(panel->hour_combo->size(), QSize(40, 25));
    QCOMPARE(panel->min_combo->size(), QSize(40, 25));
    // From here down most checks give a minimum distance instead of an exact one: 25 for the row
    // above and at least 10 between the groups.
    QVERIFY(top(panel->chk_reserve) >= top(panel->sender_combo) + 25 + 10);
    QVERIFY(top(panel->date_edit) > top(panel->chk_reserve));
    QVERIFY(left(panel->hour_combo) > left(panel->calendar_button) + 20);
    QVERIFY(top(panel->chk_split) >= top(panel->date_edit) + 25 + 10);
    QCOMPARE(panel->split_per_min->width(), 40);
    QVERIFY(top(panel->split_per_min) > top(panel->chk_split));
    QVERIFY(left(panel->split_per_person) > left(panel->split_per_min) + 40);
    QVERIFY(left(panel->split_per_person) + panel->split_per_person->width() <= 240);
    // Nothing is cut: every caption fits its widget, and every widget stays inside the column.
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        // findChildren also returns hidden widgets and those belonging to a window of their own,
        // for which a position within this column means nothing.
        if (!w->isVisible() || w->window() != panel.get())
            continue;
        // Both edges are held to the range 10 to 240. The message names the widget, since the loop
        // itself does not tell which one failed.
        QVERIFY2(left(w) >= 10 && left(w) + w->width() <= 240,
                 qPrintable(w->objectName() + w->metaObject()->className()));
        QString caption;
        // A label may hold rich text, as the byte counter does. The markup is stripped so that
        // only the visible characters are measured, not the tags.
        if (auto* label = qobject_cast<QLabel*>(w))
            caption = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            caption = button->text();
        else if (auto* line = qobject_cast<QLineEdit*>(w))
            caption = line->text();
        if (caption.isEmpty())
            continue;
        // A line edit cannot use its full width for text, so 6 pixels are taken off before
        // comparing.
        const int room = qobject_cast<QLineEdit*>(w) ? w->width() - 6 : w->width();
        QVERIFY2(w->fontMetrics().horizontalAdvance(caption) <= room,
                 qPrintable(QStringLiteral("%1 needs %2 of %3")
                                .arg(caption)
                                .arg(w->fontMetrics().horizontalAdvance(caption))
                                .arg(room)));
    }

    // Without the variable no picture is written. With it, each row saves its own, such as
    // panel_sms.png, and a failed save fails the test.
    const QString dir = qEnvironmentVariable("TEVANO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(panel->grab().save(QDir(dir).filePath(QStringLiteral("panel_%1.png").arg(type))));
}

// Each row gives a text set in one go, what must remain of it, the counter afterwards, and the
// warning, where an empty string means that none may appear.
void TestMessagePanel::byte_limit_live_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("warning");

    const QString a = QStringLiteral("a");
    QTest::addRow("45 syllables stand in SMS")
        << "sms" << kSyllable.repeated(45) << kSyllable.repeated(45) << counter(90, 90) << QString();
    // 46 syllables are 92 bytes; dropping the last one gives exactly 90.
    QTest::addRow("46th syllable cut back")
        << "sms" << kSyllable.repeated(46) << kSyllable.repeated(45) << counter(90, 90) << over(90);
    // 89 + 2 is 91. The single byte still free cannot hold half a syllable, so the counter ends at
    // 89, below the limit.
    QTest::addRow("89 ASCII and a syllable")
        << "sms" << a.repeated(89) + kSyllable << a.repeated(89) << counter(89, 90) << over(90);
    // 85 + 8 is 93. Five of the eight bytes would fit, but the character goes as a whole and 85
    // remain.
    QTest::addRow("8-byte syllable removed whole")
        << "sms" << a.repeated(85) + kMakeUp << a.repeated(85) << counter(85, 90) << over(90);
    // 82 + 8 is exactly 90, so the limit itself is still allowed.
    QTest::addRow("8-byte syllable that fits")
        << "sms" << a.repeated(82) + kMakeUp << a.repeated(82) + kMakeUp << counter(90, 90) << QString();
    QTest::addRow("LMS at 2000") << "lms" << kSyllable.repeated(1000) << kSyllable.repeated(1000) << counter(2000, 2000)
                                 << QString();
    // 2001 bytes against 2000: the extra letter goes and the warning names the limit of the
    // current type.
    QTest::addRow("MMS one over") << "mms" << kSyllable.repeated(1000) + a << kSyllable.repeated(1000)
                                  << counter(2000, 2000) << over(2000);
}

// Sets the text in a single change, so an overlong one must give exactly one warning however much
// is cut.
void TestMessagePanel::byte_limit_live()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QFETCH(QString, label);
    QFETCH(QString, warning);
    auto panel = make_panel(type);
    ModalRecorder modals;
    panel->content_edit->setPlainText(text);
    QCOMPARE(panel->content_edit->toPlainText(), kept);
    QCOMPARE(panel->byte_label->text(), label);
    if (warning.isEmpty()) {
        QCOMPARE(modals.shown.size(), 0);
    } else {
        QCOMPARE(modals.shown.size(), 1);
        QCOMPARE(modals.last_plain_text(), warning);
        // After a cut the cursor stands at the end of what is left. The position counts
        // characters, not bytes: 45 syllables give 45, not 90.
        QCOMPARE(panel->content_edit->textCursor().position(), kept.size());
    }
}

// Reaches the limit key by key: 45 syllables fill the 90 bytes without a word, and each further
// key is cut and warned about separately.
void TestMessagePanel::typing_to_the_limit()
{
    auto panel = make_panel();
    ModalRecorder modals;
    type_text(panel->content_edit, kSyllable.repeated(45));
    QCOMPARE(panel->byte_label->text(), counter(90, 90));
    QCOMPARE(modals.shown.size(), 0);
    // One more in the middle: the cut keeps the first 90 bytes, so the last syllable goes.
    panel->content_edit->moveCursor(QTextCursor::Start);
    // Typed at the start, it makes 92 bytes. The new syllable stays and the old last one is lost,
    // since the cut works from the end of the text and not at the cursor.
    type_text(panel->content_edit, QStringLiteral("나"));
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("나") + kSyllable.repeated(44));
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), over(90));
    QCOMPARE(panel->content_edit->textCursor().position(), 45);
    // The cursor was moved to the end, so this letter is the 91st byte and is itself what the cut
    // removes, with a second warning.
    type_text(panel->content_edit, QStringLiteral("x"));
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("나") + kSyllable.repeated(44));
    QCOMPARE(modals.shown.size(), 2);
    QCOMPARE(panel->byte_label->text(), counter(90, 90));
}

// The content area's calls on a change of screen: LMS text measured against SMS at once.
void TestMessagePanel::switch_to_sms_cuts()
{
    // In place before the window is built, since constructing its panel already raises a dialog.
    ModalRecorder modals;
    // A question before the cut is answered "예", as the user who goes on with the switch does.
    modals.answer = [](QDialog& dialog) -> int {
        // Dialogs other than message boxes are simply accepted.
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box) {
            dialog.accept();
            return QDialog::Accepted;
        }
        // The first button is the fallback for a box without a yes or accept role. It is clicked
        // rather than returned, so the box closes and sets its result as it would for a user.
        QAbstractButton* chosen = box->buttons().value(0);
        for (QAbstractButton* b : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(b);
            if (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole)
                chosen = b;
        }
        if (chosen)
            chosen->click();
        return box->result();
    };
    MainWindow w(record(), std::make_shared<HttpSession>());
    w.show();
    // The window owns this panel; the pointer is just borrowed for the test.
    MessagePanelLeft* panel = w.main_content->left_panel;
    QTest::mouseClick(w.top_menu->buttons.value(QStringLiteral("lms")), Qt::LeftButton);
    QCOMPARE(panel->panel_type, QStringLiteral("lms"));
    QString text;
    // One round of the phrase is 4 + 1 + 6 + 1 + 8 + 1 + 3 + 1 = 25 bytes, so 80 rounds land
    // exactly on 2000. The count can be dereferenced because each character here has an encoding;
    // the check that follows trims the text if the phrase is changed to a length that overshoots.
    while (*euckr_byte_count(text) < 2000)
        text += QStringLiteral("문자 서비스 똠 abc\n");
    text = check_byte_limit(text, 2000).text;
    panel->content_edit->setPlainText(text);
    QCOMPARE(panel->byte_label->text(), counter(*euckr_byte_count(text), 2000));
    const QString title = QStringLiteral("제목");
    panel->title_edit->setText(title);
    // Forgets what was shown so far, so that the check below sees only what the switch to SMS
    // says.
    modals.shown.clear();

    QTest::mouseClick(w.top_menu->buttons.value(QStringLiteral("sms")), Qt::LeftButton);
    QCOMPARE(panel->panel_type, QStringLiteral("sms"));
    const QString kept = panel->content_edit->toPlainText();
    QVERIFY(text.startsWith(kept));
    const int bytes = *euckr_byte_count(kept);
    // The widest character takes 8 bytes, so a cut to 90 can fall short by at most 7. Here three
    // rounds give 75, the fourth adds 12 up to the space before the 8-byte syllable, and that
    // syllable would make 95, so 87 remain.
    QVERIFY(bytes <= 90 && bytes > 82);
    QCOMPARE(kept, check_byte_limit(text, 90).text);
    QCOMPARE(panel->byte_label->text(), counter(bytes, 90));
    // The user was told before or after the cut.
    QVERIFY(!modals.shown.isEmpty());
    QVERIFY(!panel->title_edit->isVisible());
    // The title is only hidden in SMS and must come back unchanged with LMS.
    QCOMPARE(panel->title_edit->text(), title);

    // Back to LMS: the counter measures against that type's limit again, and nothing more is said.
    const int told = modals.shown.size();
    QTest::mouseClick(w.top_menu->buttons.value(QStringLiteral("lms")), Qt::LeftButton);
    // The same byte count against the larger limit: what the cut removed is not restored.
    QCOMPARE(panel->byte_label->text(), counter(bytes, 2000));
    QVERIFY(panel->title_edit->isVisible());
    QCOMPARE(panel->content_edit->toPlainText(), kept);
    QCOMPARE(modals.shown.size(), told);
}

// Follows a text that cannot be measured. Each newly added character of this kind brings a
// warning, and while one is present neither the counter nor the cut works.
void TestMessagePanel::unsendable_character_is_said()
{
    auto panel = make_panel();
    ModalRecorder modals;
    type_text(panel->content_edit, QStringLiteral("안녕"));
    QCOMPARE(panel->byte_label->text(), counter(4, 90));
    QCOMPARE(modals.shown.size(), 0);

    panel->content_edit->insertPlainText(QStringLiteral("♦"));
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), unsendable_text_warning(QStringLiteral("♦")));
    QVERIFY(modals.last_plain_text().contains(QStringLiteral("♦")));
    // The counter rule stands: not measured, not cut.
    QCOMPARE(panel->byte_label->text(), counter(4, 90));

    // Typing on beside it is not a new such character.
    type_text(panel->content_edit, QStringLiteral("abc") + QString(100, QLatin1Char('z')));
    QCOMPARE(modals.shown.size(), 1);
    // The two syllables and 103 letters alone are 107 bytes, well over 90, yet nothing is cut
    // while the unsendable character stands among them.
    QCOMPARE(panel->content_edit->toPlainText().size(), 2 + 1 + 103);
    QCOMPARE(panel->byte_label->text(), counter(4, 90));

    // Sent as one event, because typing it unit by unit would split the surrogate pair.
    QTest::sendKeyEvent(QTest::Click, panel->content_edit, Qt::Key_unknown, kEmoji, Qt::NoModifier);
    QCOMPARE(modals.shown.size(), 2);
    QVERIFY(modals.last_plain_text().contains(kEmoji));
    // The same character is already in the text, but a further one still counts as new and is
    // warned about.
    QTest::sendKeyEvent(QTest::Click, panel->content_edit, Qt::Key_unknown, QStringLiteral("♦"), Qt::NoModifier);
    QCOMPARE(modals.shown.size(), 3);

    // Once the characters are gone the limit works again.
    panel->content_edit->setPlainText(QString(100, QLatin1Char('z')));
    QCOMPARE(panel->content_edit->toPlainText(), QString(90, QLatin1Char('z')));
    QCOMPARE(panel->byte_label->text(), counter(90, 90));
    QCOMPARE(modals.shown.size(), 4);
    QCOMPARE(modals.last_plain_text(), over(90));

    // The no-break space cannot be seen, so the warning names its code point.
    panel->update_panel(QStringLiteral("lms"));
    // The title is checked in the same way, even when it is set by a call and not typed. The
    // warning has to mention the invisible character in a form the user can read.
    panel->title_edit->setText(QStringLiteral("a\u00A0b"));
    QCOMPARE(modals.shown.size(), 5);
    QVERIFY2(modals.last_plain_text().contains(QStringLiteral("U+00A0")), qPrintable(modals.last_plain_text()));
}

// Two limits act on the title: the field itself stops at 40 characters, and the panel cuts at 40
// bytes. The rows show which of them takes hold.
void TestMessagePanel::title_limit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("warning");
    const QString title_over = QStringLiteral("제목은 40 바이트를 초과할 수 없습니다.");
    QTest::addRow("20 syllables") << QStringLiteral("제").repeated(20) << QStringLiteral("제").repeated(20)
                                  << QString();
    QTest::addRow("21 syllables") << QStringLiteral("제").repeated(21) << QStringLiteral("제").repeated(20)
                                  << title_over;
    // The 41st letter never gets past the field's own length limit, so the byte check sees exactly
    // 40 and stays silent.
    QTest::addRow("40 letters and one more, held by the field")
        << QStringLiteral("a").repeated(41) << QStringLiteral("a").repeated(40) << QString();
    // Six of them are 48 bytes; five make exactly 40.
    QTest::addRow("5 make-up syllables") << kMakeUp.repeated(6) << kMakeUp.repeated(5) << title_over;
    // 25 syllables would already be 50 bytes, but with the emoji the title cannot be measured. It
    // is left uncut and only the unsendable character is reported.
    QTest::addRow("emoji") << QStringLiteral("제").repeated(25) + kEmoji << QStringLiteral("제").repeated(25) + kEmoji
                           << unsendable_text_warning(kEmoji);
}

void TestMessagePanel::title_limit()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, warning);
    auto panel = make_panel(QStringLiteral("lms"));
    ModalRecorder modals;
    const int before = modals.shown.size();
    // The whole text travels in one key event, so it is one change and gives at most one warning.
    QTest::sendKeyEvent(QTest::Click, panel->title_edit, Qt::Key_unknown, typed, Qt::NoModifier);
    QCOMPARE(panel->title_edit->text(), kept);
    // The counter measures the message alone, so the title leaves it at 0.
    QCOMPARE(panel->byte_label->text(), counter(0, 2000));
    if (warning.isEmpty()) {
        QCOMPARE(modals.shown.size(), before);
    } else {
        QCOMPARE(modals.shown.size(), before + 1);
        QCOMPARE(modals.last_plain_text(), warning);
        QCOMPARE(panel->title_edit->cursorPosition(), kept.size());
    }
}

// Korean is typed through the input method: the syllable being composed is not text yet, and no cut may
// run into it or lose what was committed.
void TestMessagePanel::composition_is_never_cut()
{
    auto panel = make_panel();
    KoreanPlainTextEdit* edit = panel->content_edit;
    edit->setFocus();
    ModalRecorder modals;
    // 86 bytes leave room for exactly two more syllables.
    edit->setPlainText(QStringLiteral("a").repeated(86));
    edit->moveCursor(QTextCursor::End);

    compose(edit, QStringLiteral("ㄱ"));
    compose(edit, QStringLiteral("가"));
    QCOMPARE(preedit_of(edit), QStringLiteral("가"));
    // What is still being composed is neither in the text nor in the count.
    QCOMPARE(edit->toPlainText(), QStringLiteral("a").repeated(86));
    QCOMPARE(panel->byte_label->text(), counter(86, 90));
    // The next key commits the syllable and starts the following one.
    compose(edit, QStringLiteral("ㄴ"), QStringLiteral("가"));
    compose(edit, QStringLiteral("나"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("a").repeated(86) + QStringLiteral("가"));
    QCOMPARE(preedit_of(edit), QStringLiteral("나"));
    // An empty preedit together with a commit ends the composition and brings the text to exactly
    // 90.
    compose(edit, QString(), QStringLiteral("나"));
    settle();
    QCOMPARE(edit->toPlainText(), QStringLiteral("a").repeated(86) + QStringLiteral("가나"));
    QCOMPARE(panel->byte_label->text(), counter(90, 90));
    QCOMPARE(modals.shown.size(), 0);

    // Over the limit while composing: nothing is cut until the composition ends; then only what is over goes.
    compose(edit, QStringLiteral("다"));
    // This commit brings the text to 92 bytes, but a new syllable is already under way, and a cut
    // now would disturb it.
    compose(edit, QStringLiteral("ㄹ"), QStringLiteral("다"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("a").repeated(86) + QStringLiteral("가나다"));
    QCOMPARE(preedit_of(edit), QStringLiteral("ㄹ"));
    QCOMPARE(modals.shown.size(), 0);
    // Ends the composition at 94 bytes. One cut removes both syllables that are over and gives a
    // single warning.
    compose(edit, QString(), QStringLiteral("라"));
    settle();
    QCOMPARE(edit->toPlainText(), QStringLiteral("a").repeated(86) + QStringLiteral("가나"));
    QCOMPARE(panel->byte_label->text(), counter(90, 90));
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), over(90));

    // A composition given up commits nothing and still ends with a check.
    edit->setPlainText(QStringLiteral("a").repeated(10));
    compose(edit, QStringLiteral("마"));
    // Neither preedit nor commit: the state after the user drops the half-made syllable.
    compose(edit, QString());
    settle();
    QCOMPARE(edit->toPlainText(), QStringLiteral("a").repeated(10));
    QCOMPARE(panel->byte_label->text(), counter(10, 90));
    QCOMPARE(modals.shown.size(), 1);
}

// The same rule in the title field: 19 syllables are 38 bytes, the next one fills the 40, and the
// one after is cut only when its composition ends.
void TestMessagePanel::composition_in_title()
{
    auto panel = make_panel(QStringLiteral("lms"));
    KoreanLineEdit* title = panel->title_edit;
    title->setFocus();
    ModalRecorder modals;
    title->setText(QStringLiteral("제").repeated(19));
    compose(title, QStringLiteral("목"));
    compose(title, QStringLiteral("ㅇ"), QStringLiteral("목"));
    // The text stands exactly at the limit while the next syllable is already begun, and nothing
    // may be said yet.
    QCOMPARE(title->text(), QStringLiteral("제").repeated(19) + QStringLiteral("목"));
    compose(title, QStringLiteral("입"));
    compose(title, QString(), QStringLiteral("입"));
    settle();
    QCOMPARE(title->text(), QStringLiteral("제").repeated(19) + QStringLiteral("목"));
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("제목은 40 바이트를 초과할 수 없습니다."));
}

// A paste is counted twice, once as the text changes and once more from the event loop. This test
// shows that the second count does take place.
void TestMessagePanel::paste_schedules_a_count()
{
    auto panel = make_panel();
    ModalRecorder modals;
    QApplication::clipboard()->setText(QStringLiteral("붙여넣기"));
    panel->content_edit->setFocus();
    QTest::keyClick(panel->content_edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("붙여넣기"));
    QCOMPARE(panel->byte_label->text(), counter(8, 90));
    // The extra count runs once control is back in the event loop.
    panel->byte_label->setText(QStringLiteral("stale"));
    settle();
    QCOMPARE(panel->byte_label->text(), counter(8, 90));
}

// The edit column names a change made while the notice is in place, and the after column is the
// text expected once the box is unticked again.
void TestMessagePanel::advertising_round_trip_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("after");
    QTest::addRow("plain") << "sms" << QStringLiteral("할인 안내") << QString() << QStringLiteral("할인 안내");
    QTest::addRow("empty") << "sms" << QString() << QString() << QString();
    QTest::addRow("line breaks added before the notice")
        << "lms" << QStringLiteral("할인 안내\n내일까지") << QStringLiteral("breaks")
        << QStringLiteral("할인 안내\n내일까지");
    // Unticking removes the mark wherever it stands, including one the user typed. The spaces on
    // both sides remain, hence two in a row.
    QTest::addRow("(광고) typed elsewhere")
        << "lms" << QStringLiteral("오늘 (광고) 행사") << QString() << QStringLiteral("오늘  행사");
    // The user's own copy of the opt-out line goes too, along with the line breaks before it,
    // which joins the rest into one line.
    QTest::addRow("notice typed twice") << "lms" << QStringLiteral("안내\n\n") + kSuffix + QStringLiteral(" 끝")
                                        << QString() << QStringLiteral("안내 끝");
}

// Ticks the advertising box, optionally edits the text, and unticks it. Neither click may raise a
// dialog.
void TestMessagePanel::advertising_round_trip()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, edit);
    QFETCH(QString, after);
    auto panel = make_panel(type);
    ModalRecorder modals;
    panel->content_edit->setPlainText(text);
    // A widget can hold the focus only in the active window, and the focus is checked after the
    // click.
    panel->activateWindow();

    QTest::mouseClick(panel->chk_reject, Qt::LeftButton);
    QVERIFY(panel->chk_reject->isChecked());
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("(광고)") + text + QStringLiteral("\n") + kSuffix);
    // Right behind the opening mark, which is 4 characters long though it takes 6 bytes, so the
    // user can type on in front of the message.
    QCOMPARE(panel->content_edit->textCursor().position(), 4);
    // Waits for the focus, as window activation may arrive later than the click returns.
    QTRY_VERIFY(panel->content_edit->hasFocus());
    QCOMPARE(panel->byte_label->text(),
             counter(*euckr_byte_count(panel->content_edit->toPlainText()), MessagePanelLeft::byte_limit(type)));

    if (edit == QLatin1String("breaks")) {
        QTextCursor cursor = panel->content_edit->textCursor();
        cursor.setPosition(panel->content_edit->toPlainText().indexOf(kSuffix));
        panel->content_edit->setTextCursor(cursor);
        // Two breaks on top of the one the notice brought make three. All of them must vanish with
        // the notice, or each round would leave empty lines behind.
        QTest::keyClick(panel->content_edit, Qt::Key_Return);
        QTest::keyClick(panel->content_edit, Qt::Key_Return);
        QVERIFY(panel->content_edit->toPlainText().contains(QStringLiteral("\n\n\n") + kSuffix));
    }

    QTest::mouseClick(panel->chk_reject, Qt::LeftButton);
    QVERIFY(!panel->chk_reject->isChecked());
    QCOMPARE(panel->content_edit->toPlainText(), after);
    QCOMPARE(modals.shown.size(), 0);
}

void TestMessagePanel::advertising_notice_never_cut_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    // The notice takes 6 + 1 + 18 bytes.
    QTest::addRow("SMS at 65 bytes") << "sms" << QStringLiteral("a").repeated(65) << true;
    QTest::addRow("SMS at 66 bytes") << "sms" << QStringLiteral("a").repeated(66) << false;
    // 80 bytes fit on their own, but the 25 of the notice would make 105, so the test covers a
    // text that is not overlong itself.
    QTest::addRow("SMS at 80 bytes") << "sms" << kSyllable.repeated(40) << false;
    // 1976 + 25 is 2001, one too many; the next row has 1 + 1974 = 1975 and fills the 2000
    // exactly.
    QTest::addRow("LMS at 1976 bytes") << "lms" << kSyllable.repeated(988) << false;
    QTest::addRow("LMS at 1975 bytes") << "lms" << QStringLiteral("a") + kSyllable.repeated(987) << true;
}

// An advertisement must carry its opt-out number whole: when the notice does not fit, nothing changes.
void TestMessagePanel::advertising_notice_never_cut()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    auto panel = make_panel(type);
    panel->content_edit->setPlainText(text);
    // Kept from before the click, to show that a refusal leaves the counter as it was.
    const QString label = panel->byte_label->text();
    ModalRecorder modals;
    QTest::mouseClick(panel->chk_reject, Qt::LeftButton);
    const int limit = MessagePanelLeft::byte_limit(type);
    if (fits) {
        QVERIFY(panel->chk_reject->isChecked());
        QVERIFY(panel->content_edit->toPlainText().endsWith(kSuffix));
        // The fitting rows are chosen to fill the limit to the last byte, so count and limit are
        // equal.
        QCOMPARE(panel->byte_label->text(), counter(limit, limit));
        QCOMPARE(modals.shown.size(), 0);
        return;
    }
    // On a refusal the box returns to unticked, so it never claims a notice the text does not
    // carry.
    QVERIFY(!panel->chk_reject->isChecked());
    QCOMPARE(panel->content_edit->toPlainText(), text);
    QCOMPARE(panel->byte_label->text(), label);
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), over(limit));
}

// The reservation box enables and disables the date and time fields together. Unticking closes an
// open calendar but keeps the chosen values.
void TestMessagePanel::reservation_fields()
{
    auto panel = make_panel();
    const QList<QWidget*> fields{panel->date_edit, panel->calendar_button, panel->hour_combo, panel->min_combo};
    // A press on the disabled field opens nothing.
    QTest::mouseClick(panel->date_edit, Qt::LeftButton);
    QVERIFY(!panel->calendar);

    QTest::mouseClick(panel->chk_reserve, Qt::LeftButton);
    for (QWidget* w : fields)
        QVERIFY(w->isEnabled());
    // Both lists start at 00, so an index is also the value: 7 shows as "07" and 45 as "45".
    panel->hour_combo->setCurrentIndex(7);
    panel->min_combo->setCurrentIndex(45);
    panel->set_date_from_calendar(QDate(2027, 3, 9));
    QCOMPARE(panel->date_edit->text(), QStringLiteral("2027-03-09"));

    QTest::mouseClick(panel->calendar_button, Qt::LeftButton);
    QVERIFY(panel->calendar);
    QVERIFY(panel->calendar->isVisible());
    // Unticked while the popup is open: it must not stay on screen and offer dates for disabled
    // fields.
    QTest::mouseClick(panel->chk_reserve, Qt::LeftButton);
    for (QWidget* w : fields)
        QVERIFY(!w->isEnabled());
    QVERIFY(!panel->calendar->isVisible());

    QTest::mouseClick(panel->chk_reserve, Qt::LeftButton);
    QCOMPARE(panel->date_edit->text(), QStringLiteral("2027-03-09"));
    QCOMPARE(panel->hour_combo->currentText(), QStringLiteral("07"));
    QCOMPARE(panel->min_combo->currentText(), QStringLiteral("45"));
}

void TestMessagePanel::calendar_popup_from_field_and_button()
{
    auto panel = make_panel();
    // The popup opens upwards from its button, so the panel is moved down to give it room.
    panel->move(300, 400);
    QApplication::processEvents();
    panel->chk_reserve->setChecked(true);

    QTest::mouseClick(panel->date_edit, Qt::LeftButton);
    // A QPointer turns null when its object is destroyed, which makes the later check for the old
    // popup possible.
    QPointer<CustomCalendarWidget> first = panel->calendar;
    QVERIFY(first);
    QVERIFY(first->isVisible());
    // The popup starts 90 pixels left of the button, with its top 270 above the button's lower
    // edge. For a button 20 high that is 250 above its top.
    const QPoint expected = panel->calendar_button->mapToGlobal(QPoint(-90, panel->calendar_button->height() - 270));
    QCOMPARE(first->pos(), expected);
    // The press was taken for the popup: the read-only field did not get it.
    QVERIFY(!panel->date_edit->hasSelectedText());

    // Every opening builds a new popup and lets the old one go.
    QTest::mouseClick(panel->calendar_button, Qt::LeftButton);
    QVERIFY(panel->calendar);
    QVERIFY(panel->calendar != first.data());
    // The replaced popup is deleted by a deferred event, so that event is delivered by hand before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);

    // A day clicked in the popup goes into the field and closes it.
    panel->calendar->year_combo->setCurrentIndex(panel->calendar->year_combo->findData(2026));
    panel->calendar->month_combo->setCurrentIndex(11);
    QVERIFY(click_calendar_day(panel->calendar->calendar, QDate(2026, 12, 31)));
    QCOMPARE(panel->date_edit->text(), QStringLiteral("2026-12-31"));
    QVERIFY(!panel->calendar->isVisible());
}

// Without the permission the first click explains the refusal, then the box is unticked and
// disabled. The second click therefore has no effect and raises no further dialog.
void TestMessagePanel::split_refused_once()
{
    auto panel = make_panel(QStringLiteral("sms"), record(QStringLiteral("N")));
    ModalRecorder modals;
    QTest::mouseClick(panel->chk_split, Qt::LeftButton);
    QCOMPARE(modals.texts().size(), 1);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("분할 발송을 사용하실 수 없습니다."));
    QVERIFY(!panel->chk_split->isChecked());
    QVERIFY(!panel->chk_split->isEnabled());
    QVERIFY(!panel->split_per_min->isEnabled());
    QTest::mouseClick(panel->chk_split, Qt::LeftButton);
    QVERIFY(!panel->chk_split->isChecked());
    QCOMPARE(modals.shown.size(), 1);
}

void TestMessagePanel::split_allowed()
{
    QVariantMap data = record();
    // Replaces the nested map with an empty one, so the permission key is absent altogether; that
    // counts as allowed.
    data.insert(QStringLiteral("dealerinfo"), QVariantMap());
    auto panel = make_panel(QStringLiteral("sms"), data);
    ModalRecorder modals;
    QTest::mouseClick(panel->chk_split, Qt::LeftButton);
    QVERIFY(panel->chk_split->isChecked());
    QVERIFY(panel->split_per_min->isEnabled());
    QVERIFY(panel->split_per_person->isEnabled());
    panel->split_per_min->setText(QStringLiteral("5"));
    QTest::mouseClick(panel->chk_split, Qt::LeftButton);
    QVERIFY(!panel->split_per_min->isEnabled());
    QVERIFY(!panel->split_per_person->isEnabled());
    // Unticking disables the fields but does not put the default of 10 back.
    QCOMPARE(panel->split_per_min->text(), QStringLiteral("5"));
    QCOMPARE(modals.shown.size(), 0);
}

// The minutes field holds up to 3 digits and the people field up to 6. A key that does not fit is
// dropped on its own and the following ones still count, so "1a2" leaves 12 and "12.5" leaves 125.
void TestMessagePanel::split_validators_data()
{
    QTest::addColumn<bool>("per_person");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addRow("minutes 999") << false << "999"
                                 << "999";
    QTest::addRow("minutes 1000") << false << "1000"
                                  << "100";
    QTest::addRow("minutes letters") << false << "1a2"
                                     << "12";
    QTest::addRow("minutes sign") << false << "-5"
                                  << "5";
    // Full-width digits are digits in Unicode as well, but the field takes only the ASCII ones and
    // stays empty.
    QTest::addRow("minutes full-width digits") << false << QStringLiteral("１２") << "";
    QTest::addRow("people 999999") << true << "999999"
                                   << "999999";
    QTest::addRow("people 1000000") << true << "1000000"
                                    << "100000";
    QTest::addRow("people group separator") << true << "1,000"
                                            << "1000";
    QTest::addRow("people decimal") << true << "12.5"
                                    << "125";
}

void TestMessagePanel::split_validators()
{
    QFETCH(bool, per_person);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    auto panel = make_panel();
    // The fields are disabled until split sending is on, and a disabled field could not be edited.
    panel->chk_split->setChecked(true);
    QLineEdit* field = per_person ? panel->split_per_person : panel->split_per_min;
    field->setFocus();
    // Clears the default first, as otherwise the typed digits would be added to 10 or 1000.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // Left empty is allowed.
    QCOMPARE(field->text(), QString());
    // Typed key by key, since the rows expect each character to be accepted or dropped separately.
    type_text(field, typed);
    QCOMPARE(field->text(), kept);
}

void TestMessagePanel::insert_name_replaces_selection()
{
    auto panel = make_panel();
    panel->content_edit->setPlainText(QStringLiteral("안녕하세요 고객님"));
    QTextCursor cursor = panel->content_edit->textCursor();
    // Characters 6 and 7 are the word in front of the last syllable. KeepAnchor leaves the start
    // in place and turns the move into a selection, which the inserted placeholder then replaces.
    cursor.setPosition(6);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    panel->content_edit->setTextCursor(cursor);
    QTest::mouseClick(panel->btn_insert_name, Qt::LeftButton);
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("안녕하세요 [이름]님"));
    QCOMPARE(panel->byte_label->text(), counter(*euckr_byte_count(QStringLiteral("안녕하세요 [이름]님")), 90));
}

void TestMessagePanel::special_char_from_panel()
{
    auto panel = make_panel();
    panel->content_edit->setPlainText(QStringLiteral("가격 XX 원"));
    QTextCursor cursor = panel->content_edit->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    panel->content_edit->setTextCursor(cursor);
    ModalRecorder modals;
    // Runs while the dialog is open inside the click below, so the choice has to be made here and
    // not after the click. The button is found by its caption.
    modals.answer = [](QDialog& dialog) {
        // "※" stands 19th: row 2, column 9.
        const auto buttons = dialog.findChildren<QPushButton*>();
        for (QPushButton* b : buttons) {
            if (b->text() == QStringLiteral("※"))
                b->click();
        }
        return dialog.result();
    };
    QTest::mouseClick(panel->btn_special_char, Qt::LeftButton);
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.shown.first().class_name, QStringLiteral("SpecialCharDialog"));
    QCOMPARE(modals.shown.first().title, QStringLiteral("Tevano 특수문자 입력"));
    // Positions 3 and 4, the two letters, are replaced by the one symbol, and the spaces around
    // them stay.
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("가격 ※ 원"));
    QCOMPARE(panel->byte_label->text(), counter(*euckr_byte_count(QStringLiteral("가격 ※ 원")), 90));
}

// No connection at all is said, not only logged.
void TestMessagePanel::sender_list_without_connection()
{
    // Log and dialog recorders come first because the failure happens inside the constructor.
    // make_panel is not used, as it would swallow the very warning this test looks for.
    LogCapture log;
    ModalRecorder modals;
    MessagePanelLeft panel(record());
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("발신번호 목록 불러오기 실패"));
    QCOMPARE(log.matching(QStringLiteral("CRITICAL"), QStringLiteral("[ERR] 발신번호 불러오기 실패 : ")).size(), 1);
    // The failed request leaves the list with only its prompt.
    QCOMPARE(panel.sender_combo->count(), 1);
    QCOMPARE(panel.request_timeout_ms, 30000);

    // Saving goes over the same missing connection and needs some text first. It must bring a
    // dialog and a log entry of its own.
    panel.content_edit->setPlainText(QStringLiteral("저장할 내용"));
    QTest::mouseClick(panel.btn_save_msg, Qt::LeftButton);
    QCOMPARE(modals.shown.size(), 2);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("문자내용 저장 실패"));
    QCOMPARE(log.matching(QStringLiteral("CRITICAL"), QStringLiteral("[ERR] add_mymsg 실패 : ")).size(), 1);
}

void TestMessagePanel::storage_and_image_buttons_open_their_windows()
{
    auto panel = make_panel(QStringLiteral("mms"));
    ModalRecorder modals;
    // The click returns only after the dialog has closed, so both entries are recorded by the next
    // line, the warning ahead of the dialog itself.
    QTest::mouseClick(panel->btn_storage, Qt::LeftButton);
    // Nothing answers here: the dialog's first page cannot load, and says so before the dialog runs.
    QCOMPARE(modals.shown.size(), 2);
    QCOMPARE(plain_warning_text(modals.shown.at(0).text), QStringLiteral("문자 보관함 목록 불러오기 실패"));
    QCOMPARE(modals.shown.at(1).class_name, QStringLiteral("StorageDialog"));
    QCOMPARE(modals.shown.at(1).title, QStringLiteral("Tevano 문자 보관함"));
    QTest::mouseClick(panel->image_button, Qt::LeftButton);
    QCOMPARE(modals.shown.size(), 3);
    QCOMPARE(modals.shown.last().class_name, QStringLiteral("ImageWindow"));
    QCOMPARE(modals.shown.last().title, QStringLiteral("Tevano 이미지 첨부하기"));
}

// Inside the main window the panel's presses and keys restart the idle countdown, except the press that
// opens the calendar.
void TestMessagePanel::event_filter_in_main_window()
{
    ModalRecorder modals;
    MainWindow w(record(), std::make_shared<HttpSession>());
    w.show();
    MessagePanelLeft* panel = w.main_content->left_panel;
    QVERIFY(panel);
    QCOMPARE(panel->parentWidget(), w.main_content);
    QCOMPARE(panel->window(), &w);
    // Ten direct ticks stand for ten idle seconds, so nothing has to wait: the countdown falls
    // from 3600 to 3590, and any activity puts it back to 3600.
    const auto idle = [&] {
        for (int i = 0; i < 10; ++i)
            w.bottom_bar->update_countdown();
    };

    idle();
    QTest::keyClick(panel->content_edit, Qt::Key_A);
    QCOMPARE(w.bottom_bar->remaining_seconds, 3600);
    idle();
    // The label does not react to clicks itself, yet a press on it still counts as activity.
    QTest::mouseClick(panel->byte_label, Qt::LeftButton);
    QCOMPARE(w.bottom_bar->remaining_seconds, 3600);
    idle();
    QTest::mouseClick(panel->chk_reserve, Qt::LeftButton);
    QCOMPARE(w.bottom_bar->remaining_seconds, 3600);
    idle();
    QTest::mouseClick(panel->date_edit, Qt::LeftButton);
    QVERIFY(panel->calendar && panel->calendar->isVisible());
    // The press opens the popup but is not counted, so the ten idle ticks remain.
    QCOMPARE(w.bottom_bar->remaining_seconds, 3590);
    // Moves and wheel turns are no activity.
    QTest::mouseMove(panel->content_edit, QPoint(20, 20));
    QCOMPARE(w.bottom_bar->remaining_seconds, 3590);

    // The menu switches keep what was typed.
    panel->content_edit->setPlainText(QStringLiteral("유지되는 글"));
    w.load_page(QStringLiteral("lms"));
    QVERIFY(panel->title_edit->isVisible());
    w.load_page(QStringLiteral("mms"));
    QVERIFY(panel->image_button->isVisible());
    // A page name that is none of the three message types, passed on the way back to SMS, must not
    // cost the text either.
    w.main_content->load_widget(QStringLiteral("undefined"));
    w.load_page(QStringLiteral("sms"));
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("유지되는 글"));
    QVERIFY(!panel->image_button->isVisible());
    QCOMPARE(panel->byte_label->text(), counter(*euckr_byte_count(QStringLiteral("유지되는 글")), 90));
}

// The entries of the list column must equal the object names of the combo boxes, since the test
// finds them by that name.
void TestMessagePanel::drop_down_lists_show_the_chosen_entry_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("style"); // empty: the application's
    QTest::addRow("hour") << "hour_combo"
                          << "";
    QTest::addRow("minute") << "min_combo"
                            << "";
    QTest::addRow("sender") << "sender_combo"
                            << "";
    // Windows draws the open list as a list view rather than a menu.
    QTest::addRow("hour, windows style") << "hour_combo"
                                         << "Windows";
}

void TestMessagePanel::drop_down_lists_show_the_chosen_entry()
{
    QFETCH(QString, list);
    QFETCH(QString, style);
    auto panel = make_panel(QStringLiteral("lms"));
    // The contrast check needs the list drawn, so the window must really be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    // Aims near the left end of the box, at its check mark. The hour and minute lists are disabled
    // until it is ticked.
    QTest::mouseClick(panel->chk_reserve, Qt::LeftButton, {}, QPoint(6, panel->chk_reserve->height() / 2));
    auto* combo = panel->findChild<QComboBox*>(list);
    QVERIFY(combo && combo->isEnabled());
    // create() returns null for a style this platform does not provide, and the combo then keeps
    // the application's. setStyle does not take ownership, so the combo is made the parent and
    // deletes the style with itself.
    if (QStyle* own = style.isEmpty() ? nullptr : QStyleFactory::create(style)) {
        own->setParent(combo);
        combo->setStyle(own);
    }
    // The second argument is made up of list and style, so that each row has its own name.
    const double contrast = chosen_entry_contrast(combo, QStringLiteral("panel_") + list + style);
    // Below a ratio of 3 the chosen entry counts as too hard to tell from its background, and the
    // failure message reports the measured value.
    QVERIFY2(contrast >= 3, qPrintable(QString::number(contrast)));
}

// The test class is declared in a source file and not a header, so its meta-object code has to be
// included below for the slots to be found.
TEVANO_TEST_MAIN(TestMessagePanel)
#include "test_message_panel.moc"
