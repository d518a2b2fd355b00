/*
 * Builds the row of menu buttons and keeps track of which one is active. A click goes to
 * set_active_button, which remembers the former button, marks the new one, emits page_requested
 * and reports user activity to the main window. If the requested page does not load,
 * restore_previous_button puts the old mark back without another request. The notice button stands
 * outside this path: it opens a web page and leaves the mark alone.
 */
#include "ui/top_menu_bar.h"

#include "lib/btnmake.h"
#include "lib/func.h"
#include "ui/main_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>

namespace {
QLabel* make_separator(QWidget* parent)
{
    auto* bar = new QLabel(parent);
    bar->setFixedSize(24, 51);
    bar->setContentsMargins(12, 5, 12, 0);
    // Scaled without keeping proportions, so the image becomes a line one pixel wide.
    bar->setPixmap(QPixmap(resource_path(QStringLiteral("img/menu/bar.png"))).scaled(1, 51));
    bar->setProperty("role", QStringLiteral("menu_divider"));
    return bar;
}
} // namespace

TopMenuBar::TopMenuBar(MainWindow* main_window, const QVariantMap& user_data, QWidget* parent)
    : QWidget(parent), main_window(main_window)
{
    setFixedHeight(65);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(QStringLiteral("#262d40")));
    setPalette(pal);
    // Without this the palette's window colour would not be painted, as a child widget normally
    // shows its parent's background.
    setAutoFillBackground(true);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(35);
    layout->setContentsMargins(40, 5, 25, 5);

    // The position in this list chooses the image number: "sms" at index 0 gets topmenubtn1.png
    // and topmenubtn1over.png. Reordering the names would swap the pictures.
    const QStringList names{QStringLiteral("sms"),      QStringLiteral("lms"),      QStringLiteral("mms"),
                            QStringLiteral("menuBtn4"), QStringLiteral("menuBtn5"), QStringLiteral("menuBtn6"),
                            QStringLiteral("menuBtn7"), QStringLiteral("menuBtn8")};
    for (int i = 0; i < names.size(); ++i) {
        const QString base = QStringLiteral("img/menu/topmenubtn%1").arg(i + 1);
        menu_images.insert(names.at(i), {base + QStringLiteral(".png"), base + QStringLiteral("over.png")});
    }

    // With no dealerinfo in the record this is an empty map, and no button is hidden.
    const QVariantMap dealerinfo = user_data.value(QStringLiteral("dealerinfo")).toMap();
    const QMap<QString, QString> view_flags{{QStringLiteral("sms"), QStringLiteral("view_sms")},
                                            {QStringLiteral("lms"), QStringLiteral("view_lms")},
                                            {QStringLiteral("mms"), QStringLiteral("view_mms")}};

    auto add_button = [&](const QString& name) {
        auto* button = new MakeButton(name, menu_images.value(name).first, menu_images.value(name).second, this);
        // The name is captured by value because the connection outlives this call of the lambda.
        connect(button, &MakeButton::clicked, this, [this, name] { set_active_button(name); });
        buttons.insert(name, button);
        layout->addWidget(button);
        // Only the exact value "N" hides a button; a missing flag leaves it visible. A hidden
        // button stays in buttons and can still be marked active.
        if (view_flags.contains(name) && dealerinfo.value(view_flags.value(name)).toString() == QLatin1String("N"))
            button->setVisible(false);
    };

    add_button(QStringLiteral("sms"));
    add_button(QStringLiteral("lms"));
    add_button(QStringLiteral("mms"));
    layout->addWidget(make_separator(this));
    add_button(QStringLiteral("menuBtn4"));
    add_button(QStringLiteral("menuBtn5"));
    add_button(QStringLiteral("menuBtn6"));
    layout->addWidget(make_separator(this));
    add_button(QStringLiteral("menuBtn7"));

    notice_button = new QPushButton(this);
    notice_button->setObjectName(QStringLiteral("menuBtn8"));
    notice_button->setFixedSize(50, 50);
    notice_button->setCursor(Qt::PointingHandCursor);
    connect(notice_button, &QPushButton::clicked, this,
            [] { open_webpage(QStringLiteral("/rboard/rboard.html?db=notice")); });
    layout->addWidget(notice_button);

    layout->addStretch();

    // Runs inside the constructor, so a slot connected to page_requested afterwards does not
    // receive this first request. The mark stays, and a record without defaultmenu leaves every
    // button unmarked.
    set_active_button(user_data.value(QStringLiteral("defaultmenu")).toString());
}

void TopMenuBar::set_active_button(const QString& name)
{
    // Saved before mark_active overwrites active_. It must also come before the signal, since a
    // directly connected slot may call restore_previous_button while the emit is still running.
    previous_active_ = active_;
    mark_active(name);
    emit page_requested(name);
    if (main_window)
        main_window->note_user_activity();
}

// A name that is not in buttons, such as an empty one, clears the mark from all of them.
void TopMenuBar::mark_active(const QString& name)
{
    active_ = name;
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it)
        it.value()->set_active(it.key() == name);
}
