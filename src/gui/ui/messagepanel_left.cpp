/*
 * Builds the 250-pixel composition panel for one message and keeps its title and text within byte
 * limits as they change. The constructor stacks the message rows, then the option rows, and
 * installs the event filter once the fields exist. Text changes run update_byte_count or
 * update_byte_title; while eventFilter has marked a field as composing, these only note a pending
 * check, which composition_ended catches up on. panel_type decides the text limit, so it has to be
 * current before text is put in.
 */
#include "ui/messagepanel_left.h"

#include "config/kor.h"
#include "config/logger.h"
#include "lib/calendar.h"
#include "lib/dialog/char_picker_dialog.h"
#include "lib/dialog/storage_dialog.h"
#include "lib/mmsfileupload/image_window.h"
#include "lib/euckr.h"
#include "lib/font_manager.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "lib/modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// set_rejeck_value inserts these two strings and later finds them by exact match, so a notice
// written with other wording stays in the text when the box is unticked.
const QString kAdPrefix = QStringLiteral("(광고)");
const QString kAdSuffix = QStringLiteral("무료거부0801234567");

QFont panel_font()
{
    return FontManager::get_font(10);
}

// The dark buttons of the panel ("수신거부 관리", "새로고침").
QPushButton* dark_button(const QString& text, int width, int height, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(panel_font());
    button->setFixedSize(width, height);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background-color: #424b5d; border: none; }"
                                         "QPushButton:hover { background-color: black; }"));
    return button;
}

// A button that is only its picture, with another picture while hovered.
QPushButton* picture_button(int index, QWidget* parent)
{
    const QString number = QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
    auto* button = new QPushButton(parent);
    button->setFixedSize(105, 26);
    button->setCursor(Qt::PointingHandCursor);
    // One arg call fills %1 and %2 together, so a percent sign followed by a digit inside the
    // first path is not taken for a placeholder.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-image: url(\"%1\"); }"
                                         "QPushButton:hover { border-image: url(\"%2\"); }")
                              .arg(resource_style_path(QStringLiteral("img/menu/shotbtn_%1.png").arg(number)),
                                   resource_style_path(QStringLiteral("img/menu/shotbtnover_%1.png").arg(number))));
    return button;
}

const QString kBoxStyle = QStringLiteral("background-color: white; border: 1px solid #CCCCCC; border-radius: 3px;");
const QString kBoxDisabledStyle = QStringLiteral("background-color: #f0f0f0; color: #505050;");

QString field_style()
{
    return QStringLiteral("QLineEdit { %1 } QLineEdit:disabled { %2 }").arg(kBoxStyle, kBoxDisabledStyle);
}

QString time_combo_style()
{
    return QStringLiteral("QComboBox { %1 padding-left: 3px; } QComboBox:disabled { %2 }"
                          "QComboBox::drop-down { width: 15px; border: none; }"
                          "QComboBox::down-arrow { image: url(\"%3\"); width: 5px; height: 5px; }")
        .arg(kBoxStyle, kBoxDisabledStyle, resource_style_path(QStringLiteral("img/arrow_down.png")));
}

QLabel* panel_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(panel_font());
    return label;
}

KoreanLineEdit* plain_field(QWidget* parent)
{
    auto* field = new KoreanLineEdit(parent);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setFont(panel_font());
    field->setFixedHeight(25);
    field->setStyleSheet(field_style());
    return field;
}

// A split-sending field of whole numbers up to `digits` digits, disabled until split sending is on. Digits
// only, so that neither a sign nor a group separator nor a letter gets in; empty is allowed.
KoreanLineEdit* count_field(const QString& name, int digits, int width, const QString& text, QWidget* parent)
{
    auto* field = plain_field(parent);
    field->setObjectName(name);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFixedWidth(width);
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), field));
    field->setText(text);
    field->setEnabled(false);
    return field;
}

// Items run in order from 00, so an item's index is also its value: for hours, count 24 and
// current 9 select "09". current has to lie below count.
QComboBox* two_digit_combo(int count, int current, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setFont(panel_font());
    combo->setFixedSize(40, 25);
    combo->setStyleSheet(time_combo_style());
    for (int i = 0; i < count; ++i)
        combo->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    combo->setCurrentIndex(current);
    return combo;
}

// A gap that gives way when the captions of a row need the room (Korean captions at 10 points are wide).
QSpacerItem* shrinkable_gap(int width)
{
    return new QSpacerItem(width, 0, QSizePolicy::Preferred, QSizePolicy::Minimum);
}

} // namespace

// The build methods read the member panel_type, which the initialiser list has set by then.
// filename and image_paths start with three empty strings each, so slots 0 to 2 can be indexed at
// once.
MessagePanelLeft::MessagePanelLeft(const QVariantMap& user_data, const QString& panel_type, QWidget* parent)
    : QWidget(parent), panel_type(panel_type), user_data(user_data),
      usercode(user_data.value(QStringLiteral("usercode")).toString()),
      session(std::make_shared<HttpSession>()), filename{QString(), QString(), QString()}, image_paths{QString(),
                                                                                                       QString(),
                                                                                                       QString()}
{
    setObjectName(QStringLiteral("MessagePanelLeft"));
    setFixedWidth(250);
    // A plain QWidget subclass paints a style sheet background only with this attribute. The
    // selector below relies on the object name set above and keeps the colour and borders off the
    // child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#MessagePanelLeft { background-color: #edf2f8; border: none;"
                                 " border-left: 1px solid #d9e0e9; border-bottom: 1px solid #d9e0e9; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(0);

    build_message_rows();
    build_option_rows();
    layout->addStretch();

    // Has to follow both build methods, because widgets created later would not be covered. The
    // second installation on content_edit does not double its events: Qt keeps a filter once per
    // watched object and moves it to the front.
    install_event_filters_recursively(this, this);
    content_edit->installEventFilter(this);
}

MessagePanelLeft::~MessagePanelLeft()
{
    // show_calendar_popup creates the calendar without a parent, so Qt's parent ownership does not
    // delete it. The pointer is null when no calendar was opened, and deleting null does nothing.
    delete calendar;
}

int MessagePanelLeft::byte_limit(const QString& panel_type)
{
    return panel_type == QLatin1String("sms") ? 90 : 2000;
}

void MessagePanelLeft::build_message_rows()
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    title_edit = new KoreanLineEdit(this);
    title_edit->setObjectName(QStringLiteral("title_edit"));
    title_edit->setContextMenuPolicy(Qt::NoContextMenu);
    title_edit->setPlaceholderText(QStringLiteral("제목을 입력하세요"));
    title_edit->setFixedHeight(30);
    // This limit counts characters, while update_byte_title applies the same 40 to bytes. Latin
    // letters reach both together; Korean syllables, two bytes each in EUC-KR, fill the byte limit
    // after 20.
    title_edit->setMaxLength(title_limit);
    title_edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: white; border: 1px solid #d9e0e9;"
                                             " border-radius: 3px; margin: 5px 0px; }"));
    title_edit->setVisible(panel_type != QLatin1String("sms"));
    connect(title_edit, &QLineEdit::textChanged, this, &MessagePanelLeft::update_byte_title);
    layout->addWidget(title_edit);

    content_edit = new KoreanPlainTextEdit(this);
    content_edit->setObjectName(QStringLiteral("content_edit"));
    content_edit->setPlaceholderText(QStringLiteral("내용을 입력하세요"));
    content_edit->setFixedHeight(300);
    content_edit->document()->setDocumentMargin(5);
    content_edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: white; border: 1px solid #d9e0e9;"
                                               " border-radius: 3px; }"));
    // update_byte_count writes to byte_label, which is created further down, so nothing may change
    // the text between this connection and that point.
    connect(content_edit, &QPlainTextEdit::textChanged, this, &MessagePanelLeft::update_byte_count);
    layout->addWidget(content_edit);

    auto* image_row = new QHBoxLayout;
    image_row->setContentsMargins(5, 0, 5, 0);
    image_button = new QPushButton(QStringLiteral("이미지 첨부"), this);
    image_button->setObjectName(QStringLiteral("image_button"));
    image_button->setFont(panel_font());
    image_button->setFlat(true);
    // 88 pixels leave the caption at 10 points 63 beside its picture, less than it needs.
    image_button->setFixedSize(qMax(88, 25 + image_button->fontMetrics().horizontalAdvance(image_button->text()) + 1),
                               19);
    image_button->setCursor(Qt::PointingHandCursor);
    image_button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; text-align: left; padding-left: 25px; color: #3A3A3A;"
                       " background: url(\"%1\") no-repeat left center; }"
                       "QPushButton:hover { color: #379300; background: url(\"%2\") no-repeat left center; }")
            .arg(resource_style_path(QStringLiteral("img/addimgbtn.png")),
                 resource_style_path(QStringLiteral("img/addimgbtn_over.png"))));
    image_button->setVisible(panel_type == QLatin1String("mms"));
    connect(image_button, &QPushButton::clicked, this, &MessagePanelLeft::open_image_window);
    image_row->addWidget(image_button);
    image_row->addStretch();

    byte_label = new QLabel(QStringLiteral("0 / 90 bytes"), this);
    byte_label->setObjectName(QStringLiteral("byte_label"));
    byte_label->setFont(panel_font());
    byte_label->setTextFormat(Qt::RichText);
    byte_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    byte_label->setFixedHeight(19);
    byte_label->setStyleSheet(QStringLiteral("QLabel { color: #1d1e23; margin-top: -9px; margin-right: 5px; }"));
    image_row->addWidget(byte_label);
    layout->addLayout(image_row);
    // Replaces the fixed starting caption with one for the actual type, so an MMS panel shows a
    // limit of 2000 from the start. It must follow the creation of byte_label.
    update_byte_count();

    auto* grid = new QGridLayout;
    grid->setSpacing(5);
    grid->setContentsMargins(0, 0, 0, 5);
    btn_special_char = picture_button(1, this);
    btn_special_char->setObjectName(QStringLiteral("btn_special_char"));
    btn_insert_name = picture_button(2, this);
    btn_insert_name->setObjectName(QStringLiteral("btn_insert_name"));
    btn_save_msg = picture_button(3, this);
    btn_save_msg->setObjectName(QStringLiteral("btn_save_msg"));
    btn_storage = picture_button(4, this);
    btn_storage->setObjectName(QStringLiteral("btn_storage"));
    grid->addWidget(btn_special_char, 0, 1);
    grid->addWidget(btn_insert_name, 0, 2);
    grid->addWidget(btn_save_msg, 1, 1);
    grid->addWidget(btn_storage, 1, 2);
    // Fixed-size buttons keep their 5-pixel spacing; the column's spare width goes to both sides.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(3, 1);
    connect(btn_special_char, &QPushButton::clicked, this, &MessagePanelLeft::open_special_char_dialog);
    connect(btn_insert_name, &QPushButton::clicked, this, &MessagePanelLeft::set_insert_name);
    connect(btn_save_msg, &QPushButton::clicked, this, &MessagePanelLeft::add_mymsg);
    connect(btn_storage, &QPushButton::clicked, this, &MessagePanelLeft::open_storage_dialog);
    layout->addLayout(grid);
}

void MessagePanelLeft::build_option_rows()
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    auto* reject_row = new QHBoxLayout;
    reject_row->setContentsMargins(5, 0, 5, 0);
    chk_reject = new QCheckBox(QStringLiteral("광고표기 사용"), this);
    chk_reject->setObjectName(QStringLiteral("chk_reject"));
    chk_reject->setFont(panel_font());
    chk_reject->setFixedHeight(30);
    chk_reject->setCursor(Qt::PointingHandCursor);
    // clicked fires for the user's clicks but not for setChecked, so set_rejeck_value can untick
    // the box after an over-limit result without running itself again.
    connect(chk_reject, &QCheckBox::clicked, this, &MessagePanelLeft::set_rejeck_value);
    reject_row->addWidget(chk_reject);
    reject_row->addStretch();
    btn_reject_manage = dark_button(QStringLiteral("수신거부 관리"), 105, 30, this);
    btn_reject_manage->setObjectName(QStringLiteral("btn_reject_manage"));
    connect(btn_reject_manage, &QPushButton::clicked, this, &MessagePanelLeft::open_reject_page);
    reject_row->addWidget(btn_reject_manage);
    layout->addLayout(reject_row);

    auto* sender_label = panel_label(QStringLiteral("보내는 사람"), this);
    sender_label->setFixedHeight(20);
    sender_label->setContentsMargins(5, 0, 5, 0);
    layout->addWidget(sender_label);
    auto* sender_row = new QHBoxLayout;
    sender_row->setContentsMargins(5, 0, 5, 10);
    sender_combo = new QComboBox(this);
    sender_combo->setObjectName(QStringLiteral("sender_combo"));
    sender_combo->setFont(panel_font());
    sender_combo->setFixedHeight(25);
    sender_combo->setStyleSheet(QStringLiteral("QComboBox { background-color: white; border: 1px solid #CCCCCC;"
                                               " padding-left: 3px; }"));
    sender_combo->addItem(QStringLiteral("발신번호선택"), QString());
    sender_row->addWidget(sender_combo, 1);
    btn_refresh_sender = dark_button(QStringLiteral("새로고침"), 70, 25, this);
    btn_refresh_sender->setObjectName(QStringLiteral("btn_refresh_sender"));
    connect(btn_refresh_sender, &QPushButton::clicked, this, &MessagePanelLeft::get_sendphone_list);
    sender_row->addWidget(btn_refresh_sender);
    layout->addLayout(sender_row);
    connect(sender_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MessagePanelLeft::open_sendphone_page);
    // Waits for the service's reply, so building the panel takes as long as that call.
    // sender_combo has to exist by now; the reservation and split fields are still null while it
    // runs.
    get_sendphone_list();

    auto* reserve_box_row = new QHBoxLayout;
    reserve_box_row->setContentsMargins(5, 0, 5, 0);
    chk_reserve = new QCheckBox(QStringLiteral("예약발송"), this);
    chk_reserve->setObjectName(QStringLiteral("chk_reserve"));
    chk_reserve->setFont(panel_font());
    connect(chk_reserve, &QCheckBox::stateChanged, this, &MessagePanelLeft::toggle_reserve_fields);
    reserve_box_row->addWidget(chk_reserve);
    reserve_box_row->addStretch();
    layout->addLayout(reserve_box_row);

    // One reading of the clock serves date, hour and minute. Separate readings around midnight
    // could pair the old date with 00:00 of the new day.
    const QDateTime built = QDateTime::currentDateTime();
    auto* reserve_row = new QHBoxLayout;
    reserve_row->setContentsMargins(5, 0, 5, 10);
    reserve_row->setSpacing(0);
    date_edit = plain_field(this);
    date_edit->setObjectName(QStringLiteral("date_edit"));
    date_edit->setReadOnly(true);
    date_edit->setFixedWidth(80);
    // A whole date at 10 points is wider than the field's 80 pixels.
    date_edit->setFont(FontManager::get_font(9));
    date_edit->setText(built.date().toString(QStringLiteral("yyyy-MM-dd")));
    date_edit->setEnabled(false);
    reserve_row->addWidget(date_edit);
    calendar_button = new QPushButton(this);
    calendar_button->setObjectName(QStringLiteral("calendar_button"));
    calendar_button->setFixedSize(20, 20);
    calendar_button->setIcon(QIcon(resource_path(QStringLiteral("img/calendar_icon.png"))));
    calendar_button->setIconSize(QSize(20, 20));
    calendar_button->setCursor(Qt::PointingHandCursor);
    calendar_button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    calendar_button->setEnabled(false);
    connect(calendar_button, &QPushButton::clicked, this, &MessagePanelLeft::show_calendar_popup);
    reserve_row->addSpacing(2);
    reserve_row->addWidget(calendar_button);
    // The fixed parts of this row take 80 + 2 + 20 + 40 + 2 + 3 + 40 + 2 = 189 of the 220 pixels
    // between the margins, leaving 31 for both captions and this gap.
    reserve_row->addSpacerItem(shrinkable_gap(15));
    hour_combo = two_digit_combo(24, built.time().hour(), this);
    hour_combo->setObjectName(QStringLiteral("hour_combo"));
    hour_combo->setEnabled(false);
    reserve_row->addWidget(hour_combo);
    reserve_row->addSpacing(2);
    reserve_row->addWidget(panel_label(QStringLiteral("시"), this));
    reserve_row->addSpacing(3);
    min_combo = two_digit_combo(60, built.time().minute(), this);
    min_combo->setObjectName(QStringLiteral("min_combo"));
    min_combo->setEnabled(false);
    reserve_row->addWidget(min_combo);
    reserve_row->addSpacing(2);
    reserve_row->addWidget(panel_label(QStringLiteral("분"), this));
    reserve_row->addStretch();
    layout->addLayout(reserve_row);

    auto* split_box_row = new QHBoxLayout;
    split_box_row->setContentsMargins(5, 0, 5, 0);
    chk_split = new QCheckBox(QStringLiteral("분할발송"), this);
    chk_split->setObjectName(QStringLiteral("chk_split"));
    chk_split->setFont(panel_font());
    connect(chk_split, &QCheckBox::stateChanged, this, &MessagePanelLeft::toggle_split_fields);
    split_box_row->addWidget(chk_split);
    split_box_row->addStretch();
    layout->addLayout(split_box_row);

    auto* split_row = new QHBoxLayout;
    split_row->setContentsMargins(5, 0, 5, 0);
    split_row->setSpacing(0);
    split_per_min = count_field(QStringLiteral("split_per_min"), 3, 40, QStringLiteral("10"), this);
    split_row->addWidget(split_per_min);
    split_row->addSpacing(2);
    split_row->addWidget(panel_label(QStringLiteral("분마다"), this));
    split_row->addSpacerItem(shrinkable_gap(20));
    split_per_person = count_field(QStringLiteral("split_per_person"), 6, 50, QStringLiteral("1000"), this);
    split_row->addWidget(split_per_person);
    split_row->addSpacing(2);
    split_row->addWidget(panel_label(QStringLiteral("명에게 발송"), this));
    split_row->addStretch();
    layout->addLayout(split_row);
}

void MessagePanelLeft::update_panel(const QString& panel_type)
{
    // Records the type and nothing else. Text over the new limit stays until update_byte_count
    // runs, and the visible fields change only in show_multi_tab_ui.
    this->panel_type = panel_type;
}

void MessagePanelLeft::update_byte_count()
{
    if (composing(content_edit)) {
        // Cutting now would throw away the syllable being composed; the check runs when it is committed.
        check_pending_.insert(content_edit);
        return;
    }
    const int limit = byte_limit(panel_type);
    const QString text = content_edit->toPlainText();
    // Looks at the text before the limit is applied, so an unsendable character that the cut would
    // remove is still reported.
    warn_unsendable(text, &text_unsendable_);
    const auto count =
        enforce_byte_limit(content_edit, limit, QStringLiteral("%1 바이트를 초과할 수 없습니다.").arg(limit));
    if (!count)
        return;
    byte_label->setText(QStringLiteral("<span style='color:red'>%1</span> / %2 bytes").arg(*count).arg(limit));
}

void MessagePanelLeft::update_byte_title()
{
    if (composing(title_edit)) {
        check_pending_.insert(title_edit);
        return;
    }
    warn_unsendable(title_edit->text(), &title_unsendable_);
    enforce_byte_limit(title_edit, title_limit,
                       QStringLiteral("제목은 %1 바이트를 초과할 수 없습니다.").arg(title_limit));
}

void MessagePanelLeft::warn_unsendable(const QString& text, QStringList* last)
{
    // last has to be the list kept for the field the text came from; the other field's list would
    // give a comparison against the wrong characters.
    if (adds_unsendable(text, last))
        show_custom_warning(unsendable_text_warning(text));
}

void MessagePanelLeft::composition_ended(QObject* field)
{
    composing_.remove(field);
    // remove tells whether a check was put off during the composition; without one there is
    // nothing to catch up on.
    if (!check_pending_.remove(field))
        return;
    // After the event has reached the field, so that the committed text is in it. The fields live as long
    // as the panel, which owns the timer.
    QTimer::singleShot(0, this, [this, field] {
        // The next syllable may have begun before the timer fired, and a check now could cut into
        // it. Committing that syllable changes the text and brings its own check.
        if (composing(field))
            return;
        if (field == content_edit)
            update_byte_count();
        else if (field == title_edit)
            update_byte_title();
    });
}

// Only visibility follows msgtype; panel_type, and with it the byte limit, stays as it is. "sms"
// hides both widgets, "mms" shows both, and other types show the title without the image button.
void MessagePanelLeft::show_multi_tab_ui(const QString& msgtype)
{
    image_button->setVisible(msgtype == QLatin1String("mms"));
    title_edit->setVisible(msgtype != QLatin1String("sms"));
}

void MessagePanelLeft::set_rejeck_value()
{
    const QString text = content_edit->toPlainText();
    if (chk_reject->isChecked()) {
        // The text "abc" becomes the prefix, "abc", a line break and the suffix. In EUC-KR the
        // prefix takes 6 bytes and the suffix 18, so with one for the break an SMS panel has 65 of
        // its 90 bytes left for the user's text.
        const QString with_notice = kAdPrefix + text + QLatin1Char('\n') + kAdSuffix;
        const int limit = byte_limit(panel_type);
        const auto count = euckr_byte_count(with_notice);
        // A total equal to the limit passes. When there is no count, the limit is not tested here
        // and the text goes on to update_byte_count through textChanged.
        if (count && *count > limit) {
            // Cut from its end the notice would lose its opt-out number, which an advertisement must carry whole.
            chk_reject->setChecked(false);
            show_custom_warning(QStringLiteral("%1 바이트를 초과할 수 없습니다.").arg(limit));
            return;
        }
        // setPlainText clears the undo history, so the notice is taken out by unticking the box,
        // not by undo.
        content_edit->setPlainText(with_notice);
        QTextCursor cursor = content_edit->textCursor();
        cursor.setPosition(kAdPrefix.size());
        content_edit->setTextCursor(cursor);
        content_edit->setFocus();
        return;
    }
    QString stripped = text;
    stripped.remove(kAdPrefix);
    // Line breaks in front of the suffix go with it, so "abc", two breaks and the suffix leave
    // "abc". escape makes the pattern match the suffix literally.
    stripped.remove(QRegularExpression(QStringLiteral("\\n*") + QRegularExpression::escape(kAdSuffix)));
    // Unchanged text is not set again, since that would reset the cursor and the undo history.
    if (stripped != text)
        content_edit->setPlainText(stripped);
}

void MessagePanelLeft::open_reject_page()
{
    open_webpage(QStringLiteral("/tevanomsglist/denylist.html"));
}

// Runs when the selected entry changes and acts only on the one get_sendphone_list adds last. That
// entry stays selected afterwards, so readers of currentData can meet "addPhone" as well as an
// empty string or a number.
void MessagePanelLeft::open_sendphone_page()
{
    if (sender_combo->currentData().toString() == QLatin1String("addPhone"))
        open_webpage(QStringLiteral("/myinfo/phonelist.html"));
}

void MessagePanelLeft::toggle_reserve_fields(int state)
{
    const bool on = state == Qt::Checked;
    for (QWidget* w : {static_cast<QWidget*>(date_edit), static_cast<QWidget*>(calendar_button),
                       static_cast<QWidget*>(hour_combo), static_cast<QWidget*>(min_combo)})
        w->setEnabled(on);
    // The calendar is a window of its own and stays usable when the fields are disabled, so it is
    // hidden to stop a date being picked with reservation off.
    if (!on && calendar)
        calendar->hide();
}

// A refusal lasts as long as the panel: once split_refused_ is set, a later tick is undone too. A
// missing dealerinfo or use_split does not equal "N" and leaves split sending available.
void MessagePanelLeft::toggle_split_fields(int state)
{
    if (split_refused_ || user_data.value(QStringLiteral("dealerinfo")).toMap().value(QStringLiteral("use_split")) ==
                              QLatin1String("N")) {
        // Must be worked out before split_refused_ is set. The first tick that is refused gives
        // true and one warning; a tick set afterwards by code is undone without a message.
        const bool by_user = state == Qt::Checked && !split_refused_;
        split_refused_ = true;
        {
            // Without the blocker, setChecked would emit stateChanged and enter this slot again.
            const QSignalBlocker blocker(chk_split);
            chk_split->setChecked(false);
        }
        chk_split->setEnabled(false);
        split_per_min->setEnabled(false);
        split_per_person->setEnabled(false);
        if (by_user)
            show_custom_warning(QStringLiteral("분할 발송을 사용하실 수 없습니다."));
        return;
    }
    const bool on = state == Qt::Checked;
    split_per_min->setEnabled(on);
    split_per_person->setEnabled(on);
}

void MessagePanelLeft::show_calendar_popup()
{
    if (calendar) {
        // Released with its filter; not at once, since this may run inside a press the filter saw.
        calendar->hide();
        calendar->deleteLater();
    }
    calendar = new CustomCalendarWidget();
    calendar->setObjectName(QStringLiteral("reserve_calendar"));
    connect(calendar, &CustomCalendarWidget::date_selected, this, &MessagePanelLeft::set_date_from_calendar);
    // A top-level window is placed in screen coordinates, hence mapToGlobal. With the button 20
    // pixels high, 20 - 270 = -250, so the popup's top left corner lies 90 pixels left of the
    // button's and 250 above it.
    calendar->move(calendar_button->mapToGlobal(QPoint(-90, calendar_button->height() - 270)));
    calendar->show();
}

void MessagePanelLeft::set_date_from_calendar(const QDate& date)
{
    date_edit->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
    // The calendar itself sends the signal that leads here, so it is hidden and not deleted; the
    // next opening or the destructor releases it.
    if (calendar)
        calendar->hide();
}

void MessagePanelLeft::open_special_char_dialog()
{
    SpecialCharDialog dialog(content_edit, this);
    run_modal(dialog);
}

void MessagePanelLeft::set_insert_name()
{
    // Goes in at the cursor and replaces a selection. The placeholder counts as ordinary text, 6
    // bytes in EUC-KR, so an SMS text of 88 bytes would reach 94 and run into the limit.
    content_edit->insertPlainText(QStringLiteral("[이름]"));
    content_edit->setFocus();
}

void MessagePanelLeft::put_message(const QString& title, const QString& text)
{
    // Measured by the panel's own rules, so an SMS panel cuts what is over 90 bytes.
    title_edit->setText(title);
    content_edit->setPlainText(text);
}

void MessagePanelLeft::open_storage_dialog()
{
    StorageDialog dialog(this);
    run_modal(dialog);
}

void MessagePanelLeft::open_image_window()
{
    ImageWindow window(this);
    run_modal(window);
}

bool MessagePanelLeft::eventFilter(QObject* obj, QEvent* event)
{
    // The mark is set or cleared before the field handles the event, so the update slots already
    // see the right state when the resulting textChanged arrives.
    if (event->type() == QEvent::InputMethod && (obj == content_edit || obj == title_edit)) {
        // Only watched: a composition in progress is not yet text, and no check may cut into it.
        if (static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty())
            composition_ended(obj);
        else
            composing_.insert(obj);
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonPress)
        return false;
    // The isEnabled test keeps the calendar closed while reservation is off. The press ends here,
    // because the field is read-only and has no use for it.
    if (event->type() == QEvent::MouseButtonPress && obj == date_edit && date_edit->isEnabled()) {
        show_calendar_popup();
        return true;
    }
    if (event->type() == QEvent::KeyPress && obj == content_edit) {
        // The paste has not reached the field yet, so the check waits for the next turn of the
        // event loop. Testing ControlModifier as a flag lets Ctrl+Shift+V count as well.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier))
            QTimer::singleShot(0, this, &MessagePanelLeft::update_byte_count);
    }
    // The slot is looked up by name, so the panel needs no knowledge of its window's class, and a
    // window without the slot is passed over. indexOfMethod needs the signature with its
    // parentheses, while invokeMethod takes the bare name.
    if (QWidget* top = window(); top && top->metaObject()->indexOfMethod("reset_logout_timer()") >= 0)
        QMetaObject::invokeMethod(top, "reset_logout_timer");
    return false;
}
