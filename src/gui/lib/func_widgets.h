#pragma once

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QMessageBox;
class QObject;
class QPlainTextEdit;
class QWidget;

// The client's one message box. A message that arrives while a box is open is dropped.
void show_custom_warning(const QString& msg);
// The same box; a click on a link in msg calls on_link with its address while the box stays open.
void show_custom_warning(const QString& msg, const std::function<void(const QString& link)>& on_link);

// The same box with a second button beside "확인", offering another way out; true when that one was clicked.
// Asked while a box is open, it is dropped and counts as "확인".
bool show_custom_choice(const QString& msg, const QString& other);
// A question in the same box, with "예" and "아니오"; true for "예". Asked while a box is open, it counts as "아니오".
bool ask_custom_question(const QString& msg);
// Gives box the buttons "예" and "아니오" ("아니오" the default, also for Escape), runs it; true for "예".
bool run_yes_no(QMessageBox& box);

// The rich text show_custom_warning puts in its box.
QString custom_warning_text(const QString& msg);

// Installs target as event filter on every widget below parent that exists now.
void install_event_filters_recursively(QObject* target, QWidget* parent);

// Sets a property the style sheet selects by and restyles the widget: the sheet reads properties only when
// it polishes.
void set_style_property(QWidget* widget, const char* name, const QString& value);

// The byte limit of a text field: a text over limit EUC-KR bytes is cut to the whole characters that fit and
// put back without a second change notification, the cursor goes to its end and warning is shown. Returns
// the count after any cut; nullopt when the text cannot be measured (then nothing is cut or shown).
std::optional<int> enforce_byte_limit(QPlainTextEdit* field, int limit, const QString& warning);
std::optional<int> enforce_byte_limit(QLineEdit* field, int limit, const QString& warning);

// Holds obj to 2000 EUC-KR bytes (cut, with the warning) and returns its count; nullopt when unmeasurable.
std::optional<int> get_byte_count(QPlainTextEdit* obj);
