#pragma once

#include <QDate>
#include <QObject>
#include <QWidget>

class QCalendarWidget;
class QComboBox;
class QPushButton;
class CustomCalendarWidget;

// Hides its popup calendar at any mouse press outside it, anywhere in the application, and lets the
// press go on to what it hit.
class ClickOutsideFilter : public QObject {
    Q_OBJECT
public:
    explicit ClickOutsideFilter(CustomCalendarWidget* calendar_widget);

    CustomCalendarWidget* calendar_widget = nullptr;

    bool eventFilter(QObject* obj, QEvent* event) override;
};

// The reservation date picker: a month calendar under its own year and month lists, shown as a window.
class CustomCalendarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int first_year = 2000;
    static constexpr int last_year = 2030;

    explicit CustomCalendarWidget(QWidget* parent = nullptr);
    ~CustomCalendarWidget() override;

    QCalendarWidget* calendar = nullptr;
    QComboBox* year_combo = nullptr;
    QComboBox* month_combo = nullptr;
    QPushButton* btn_before_month = nullptr;
    QPushButton* btn_next_month = nullptr;
    ClickOutsideFilter* click_filter = nullptr;

signals:
    void date_selected(const QDate& date);

public slots:
    void change_month(int delta);
    void update_calendar();
    void handle_date_selected(const QDate& date);
};
