#include "lib/func_widgets.h"

#include "lib/func.h"
#include "lib/modal.h"

#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVector>
#include <QWidget>

namespace {
bool g_box_open = false;

// Clears the guard however the box ends, exceptions included.
struct GuardReset {
    ~GuardReset() { g_box_open = false; }
};

// The client's box as every message and question shows: title, logo, rich text, the buttons' look.
void style_custom_box(QMessageBox& box, const QString& msg)
{
    // Named before the box is filled: filling it may polish it, and the style sheet selects by the name it has then.
    box.setObjectName(QStringLiteral("warning_box"));
    box.setWindowTitle(QStringLiteral("Tevano"));
    box.setWindowIcon(QIcon(resource_path(QStringLiteral("img/logo.ico"))));
    box.setTextFormat(Qt::RichText);
    box.setText(custom_warning_text(msg));
    box.setIconPixmap(QPixmap(resource_path(QStringLiteral("img/logo64.png")))
                          .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box.setStandardButtons(QMessageBox::NoButton);
}

// Shows one box of the client's look unless one is open already, which drops it.
template <typename Run> void run_guarded_box(const QString& msg, Run run)
{
    if (g_box_open)
        return;
    g_box_open = true;
    GuardReset reset;
    QMessageBox box;
    style_custom_box(box, msg);
    run(box);
}
} // namespace

QString custom_warning_text(const QString& msg)
{
    QString padded = msg;
    for (int i = msg.length(); i < 20; ++i)
        padded += QStringLiteral("&nbsp;");
    return QStringLiteral("<div height=\"64\"><br />") + padded + QStringLiteral("</div>");
}

void show_custom_warning(const QString& msg)
{
    show_custom_warning(msg, {});
}

void show_custom_warning(const QString& msg, const std::function<void(const QString& link)>& on_link)
{
    run_guarded_box(msg, [&](QMessageBox& box) {
        box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
        if (on_link) {
            box.setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                // The box's label hands links to the desktop's browser, and then never says a link was activated.
                label->setOpenExternalLinks(false);
                QObject::connect(label, &QLabel::linkActivated, &box, on_link);
            }
        }
        run_modal(box);
    });
}

bool show_custom_choice(const QString& msg, const QString& other)
{
    bool chosen = false;
    run_guarded_box(msg, [&](QMessageBox& box) {
        QPushButton* ok = box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
        QPushButton* choice = box.addButton(other, QMessageBox::ActionRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        run_modal(box);
        chosen = box.clickedButton() == choice;
    });
    return chosen;
}

bool ask_custom_question(const QString& msg)
{
    // Nobody can answer behind an open box; the question then counts as answered "아니오".
    bool yes = false;
    run_guarded_box(msg, [&](QMessageBox& box) { yes = run_yes_no(box); });
    return yes;
}

bool run_yes_no(QMessageBox& box)
{
    QPushButton* yes = box.addButton(QStringLiteral("예"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("아니오"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    // Escape and the box's close button answer "아니오".
    box.setEscapeButton(no);
    run_modal(box);
    return box.clickedButton() == yes;
}

void install_event_filters_recursively(QObject* target, QWidget* parent)
{
    if (!target || !parent)
        return;
    const auto children = parent->findChildren<QWidget*>();
    for (QWidget* child : children)
        child->installEventFilter(target);
}

void set_style_property(QWidget* widget, const char* name, const QString& value)
{
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
