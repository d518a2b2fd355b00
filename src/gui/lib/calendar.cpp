/*
 * Shows a small calendar window with lists for year and month and arrows to step by a month, and
 * reports the day the user clicks. The two lists hold the current month: arrows change the lists,
 * and update_calendar then copies them to the grid. A click on a day emits date_selected and hides
 * the window, which stays alive for the next use. An event filter on the application hides it as
 * well when the mouse is pressed elsewhere.
 */
#include "lib/calendar.h"

#include "lib/func.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTextCharFormat>
#include <QVBoxLayout>

// The calendar is also the parent, so the filter is deleted along with it.
ClickOutsideFilter::ClickOutsideFilter(CustomCalendarWidget* calendar_widget)
    : QObject(calendar_widget), calendar_widget(calendar_widget)
{
}

// Sees the events of the whole application and returns false throughout, so a press that closes
// the calendar still reaches what was pressed. The event type is tested first because the cast
// below is valid for mouse events only.
bool ClickOutsideFilter::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !calendar_widget || !calendar_widget->isVisible())
        return false;
    // The drop-down lists of year and month open in windows of their own that may reach past the
    // calendar's edge; a press there is a press on the calendar.
    for (auto* w = qobject_cast<QWidget*>(obj); w; w = w->parentWidget()) {
        if (w == calendar_widget)
            return false;
    }
    const QPoint pos = static_cast<QMouseEvent*>(event)->globalPos();
    // The calendar is a window of its own, so its geometry() is in screen coordinates like
    // globalPos(), and the two can be compared directly.
    if (!calendar_widget->geometry().contains(pos))
        calendar_widget->hide();
    return false;
}

CustomCalendarWidget::CustomCalendarWidget(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Tevano"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    const QString combo_style =
        QStringLiteral("QComboBox { background-color: white; border: 1px solid #CCCCCC; padding: 3px 5px; }"
                       "QComboBox::drop-down { width: 20px; border: none; }"
                       "QComboBox::down-arrow { image: url(\"%1\"); width: 8px; height: 8px; }")
            .arg(resource_style_path(QStringLiteral("img/arrow_down.png")));
    const auto arrow_button = [this](const QString& picture) {
        auto* button = new QPushButton(this);
        button->setFixedSize(18, 18);
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        button->setIcon(QIcon(resource_path(picture)));
        button->setIconSize(QSize(18, 18));
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        return button;
    };

    btn_before_month = arrow_button(QStringLiteral("img/arrow_left.png"));
    btn_before_month->setObjectName(QStringLiteral("btnBeforeMonth"));
    btn_next_month = arrow_button(QStringLiteral("img/arrow_right.png"));
    btn_next_month->setObjectName(QStringLiteral("btnNextMonth"));

    year_combo = new QComboBox(this);
    year_combo->setObjectName(QStringLiteral("yearCombo"));
    year_combo->setFixedSize(70, 30);
    year_combo->setStyleSheet(combo_style);
    // Both ends of the range are included. The number is stored as item data, which
    // update_calendar reads back.
    for (int year = first_year; year <= last_year; ++year)
        year_combo->addItem(QString::number(year), year);

    month_combo = new QComboBox(this);
    month_combo->setObjectName(QStringLiteral("monthCombo"));
    month_combo->setFixedSize(50, 30);
    month_combo->setStyleSheet(combo_style);
    // Months show two digits and carry the plain number as data: March is "03" with 3.
    // change_month searches by this text, so both places must format it alike.
    for (int month = 1; month <= 12; ++month)
        month_combo->addItem(QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')), month);

    calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setNavigationBarVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFixedWidth(230);
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QAbstractItemView { font-size: 13px; background-color: white;"
                       " selection-background-color: #595959; selection-color: white; }"));
    // QCalendarWidget offers no access to its day grid, so the inner table is looked up as a
    // child; if none is found, just the hand cursor is missing.
    if (auto* grid = calendar->findChild<QTableView*>())
        grid->viewport()->setCursor(Qt::PointingHandCursor);

    const QDate today = QDate::currentDate();
    // findData gives -1 for a year outside the list, which then shows its first entry.
    const int year_index = year_combo->findData(today.year());
    year_combo->setCurrentIndex(year_index >= 0 ? year_index : 0);
    month_combo->setCurrentIndex(today.month() - 1);
    calendar->setSelectedDate(today);
    calendar->setCurrentPage(today.year(), today.month());

    auto* top = new QHBoxLayout;
    top->addWidget(btn_before_month);
    top->addStretch();
    top->addWidget(year_combo);
    top->addWidget(new QLabel(QStringLiteral("년"), this));
    top->addWidget(month_combo);
    top->addWidget(new QLabel(QStringLiteral("월"), this));
    top->addStretch();
    top->addWidget(btn_next_month);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(calendar);

    // Connected after the lists were filled and set: earlier, those changes would have run
    // update_calendar, which selects the first of the month in place of today.
    connect(btn_before_month, &QPushButton::clicked, this, [this] { change_month(-1); });
    connect(btn_next_month, &QPushButton::clicked, this, [this] { change_month(1); });
    connect(year_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CustomCalendarWidget::update_calendar);
    connect(month_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CustomCalendarWidget::update_calendar);
    connect(calendar, &QCalendarWidget::clicked, this, &CustomCalendarWidget::handle_date_selected);

    click_filter = new ClickOutsideFilter(this);
    // Installed on the application, since presses outside the calendar never reach the calendar's
    // own events.
    qApp->installEventFilter(click_filter);
}

CustomCalendarWidget::~CustomCalendarWidget()
{
    // The filter still exists here, as child objects are deleted after this body has run. qApp is
    // null when the application object is gone before the calendar.
    if (qApp)
        qApp->removeEventFilter(click_filter);
}

// Made for steps of one month: December 2024 plus 1 gives month 13, which becomes January 2025,
// and January minus 1 becomes December of the year before. A step that would leave the year range
// changes nothing.
void CustomCalendarWidget::change_month(int delta)
{
    int year = year_combo->currentText().toInt();
    int month = month_combo->currentText().toInt() + delta;
    if (month > 12) {
        month = 1;
        ++year;
    } else if (month < 1) {
        month = 12;
        --year;
    }
    if (year < first_year || year > last_year)
        return;
    // Both lists change; the calendar follows once, with both in place.
    {
        const QSignalBlocker year_blocker(year_combo);
        const QSignalBlocker month_blocker(month_combo);
        year_combo->setCurrentIndex(year_combo->findData(year));
        month_combo->setCurrentIndex(month_combo->findText(QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'))));
    }
    update_calendar();
}

void CustomCalendarWidget::update_calendar()
{
    // Moves the selection to the first day of the chosen month, whatever day was selected before.
    // Setting it from code does not emit clicked, so date_selected is not sent and the window
    // stays open.
    const QDate first(year_combo->currentData().toInt(), month_combo->currentData().toInt(), 1);
    if (!first.isValid())
        return;
    calendar->setSelectedDate(first);
    calendar->setCurrentPage(first.year(), first.month());
}

void CustomCalendarWidget::handle_date_selected(const QDate& date)
{
    // Slots connected directly run before the window is hidden.
    emit date_selected(date);
    hide();
}
