#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class MainWindow;
class MakeButton;
class QPushButton;

// The row of menu image buttons below the title bar.
class TopMenuBar : public QWidget {
    Q_OBJECT
public:
    // user_data supplies `dealerinfo` and `defaultmenu`; main_window may be null.
    TopMenuBar(MainWindow* main_window, const QVariantMap& user_data, QWidget* parent = nullptr);

    void set_active_button(const QString& name);
    // Marks the button without loading anything.
    void mark_active(const QString& name);
    // Marks again the button that was active before the last set_active_button, whose page did not load.
    void restore_previous_button() { mark_active(previous_active_); }

    MainWindow* main_window = nullptr;
    // Menu name to (normal, hover) image paths.
    QMap<QString, QPair<QString, QString>> menu_images;
    // sms, lms, mms, menuBtn4 .. menuBtn7; the notice button is not here.
    QMap<QString, MakeButton*> buttons;
    QPushButton* notice_button = nullptr;

signals:
    void page_requested(const QString& name);

private:
    QString active_;
    QString previous_active_;
};
