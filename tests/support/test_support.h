#pragma once

#include "lib/modal.h"
#include "startup.h"

#include <QCalendarWidget>
#include <QColor>
#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

class MainWindow;
class QComboBox;
class QLabel;
struct DevAccount;

// Points LOCALAPPDATA, the settings store and the XDG folders at a fresh temporary folder, and closes any
// modal box that no ModalRecorder answers.
class TestEnvironment {
public:
    TestEnvironment();
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// What one modal box or dialog would have shown.
struct ShownModal {
    QString class_name;
    QString title;
    QString text; // a message box's text, as set
    QStringList buttons;
};

// Sends std::cout into a buffer while it lives: developer traces go there, not to the log.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    QString text() const { return QString::fromStdString(buffer_.str()); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

// Replaces running modals: records each one and answers it with `answer` (default: accept / first button).
class ModalRecorder {
public:
    ModalRecorder();
    ~ModalRecorder();

    QVector<ShownModal> shown;
    // Called instead of exec(); returns the dialog's result. May click a button of a QMessageBox.
    std::function<int(QDialog&)> answer;

    QStringList texts() const;
    // The last message box text with the box's markup stripped: what the user reads.
    QString last_plain_text() const;

private:
    // Back in place when this recorder ends, so recorders nest.
    std::function<int(QDialog&)> previous_;
};

// Holds the first worker that reaches its `at`-th stop point (lib/thread/work_stop.h) there until release(),
// so that a test acts while the work is surely in its middle. Lives longer than the work it holds.
class StopPointHold {
public:
    explicit StopPointHold(int at = 1);
    ~StopPointHold();
    StopPointHold(const StopPointHold&) = delete;
    StopPointHold& operator=(const StopPointHold&) = delete;

    // A worker is held now.
    bool reached() const;
    void release();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Answers every file dialog while it lives with `path`, as if the user had chosen it (an empty path
// cancels), and keeps what each dialog asked.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(const QString& chosen = QString());
    ~FileDialogAnswer();
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

    QString path;
    QVector<FileDialogRequest> asked;

private:
    FileDialogHandler previous_;
};

// Strips the markup show_custom_warning adds (div, leading break, &nbsp; padding).
QString plain_warning_text(const QString& box_text);

// The labels' texts, as set (markup and all), in their order.
QStringList label_texts(const QList<QLabel*>& labels);

// Clicks the link href of a label where the label itself shows it: the mouse moves over the label until the
// label says the link is under it. Shows the label's window first when it is hidden (a recorded modal box).
// False when no point of the label shows the link.
bool click_label_link(QLabel* label, const QString& href);
// Tabs through the label's window until the keyboard focus is on the label's link href, then presses Enter.
// False when Tab never reaches the link.
bool enter_label_link(QLabel* label, const QString& href);
// Clicks the cell of day in the calendar's grid with the mouse. The calendar must show day's month.
// False when the grid holds no cell for day.
bool click_calendar_day(QCalendarWidget* calendar, const QDate& day);

// Opens the drop-down list with a click on it, as the user does, and measures how its chosen entry reads in
// the painted list: the contrast ratio (1, none, to 21, black on white) between the entry's background and
// its text. When TEVANO_TEST_SHOTS names a folder, the window with the open list is saved there as name.png.
// Closes the list again; 0 when it did not open.
double chosen_entry_contrast(QComboBox* combo, const QString& name);

// Writes a file, making its folder; optionally executable by its owner.
void write_test_file(const QString& path, const QByteArray& data, bool executable = false);

// A browser stand-in registered as the desktop's https handler (mimeapps.list and a desktop entry in the
// test's XDG folders): it appends each argument it is started with, one per line, to a record file.
class StandInBrowser {
public:
    StandInBrowser();
    ~StandInBrowser();

    // No handler at all: the desktop names an entry that does not exist.
    static void unregister();

    QStringList arguments() const;
    // Waits until the browser was started at least `count` times' worth of arguments.
    QStringList wait_for_arguments(int count = 1, int timeout_ms = 10000) const;
    void clear();

private:
    QString record_;
};

// Waits until done() holds, at most timeout_ms, with the event loop running all the while; true when it holds.
// For anything the web engine does: its browser side runs on this thread, and QTest::qWait, qWaitFor and the
// QTRY_ macros sleep 10 ms between passes over the events, which the engine's many hops of a page load each
// wait out (about 3 s a page instead of 0.1 s).
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

// QTRY_VERIFY_WITH_TIMEOUT and QTRY_COMPARE_WITH_TIMEOUT over wait_until, for conditions the web engine fulfils;
// a failure names the expressions as written.
#define WAIT_VERIFY(expr, timeout)                                                                                     \
    do {                                                                                                               \
        wait_until([&] { return bool(expr); }, timeout);                                                               \
        if (!QTest::qVerify(static_cast<bool>(expr), #expr, "", __FILE__, __LINE__))                                   \
            return;                                                                                                    \
    } while (false)
#define WAIT_COMPARE(expr, expected, timeout)                                                                          \
    do {                                                                                                               \
        wait_until([&] { return (expr) == (expected); }, timeout);                                                     \
        if (!QTest::qCompare(expr, expected, #expr, #expected, __FILE__, __LINE__))                                    \
            return;                                                                                                    \
    } while (false)

// Logs in through a real login window, as the user does, and takes the main window it opened once the
// login's keep-alive page has reached the service; null, with the reason in *why, when that fails.
std::unique_ptr<MainWindow> sign_in(const DevAccount& account, QString* why = nullptr);

// Reads a test fixture from tests/data.
QString test_data_path(const QString& name);

// The colour widget shows at pos, as it paints itself with the style sheet: what the user sees there.
QColor shown_color(QWidget* widget, const QPoint& pos);

// A main() that sets the same application attributes and style sheet as the product.
#define TEVANO_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        set_application_attributes();                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        apply_style_sheet(app);                                                                                        \
        use_korean_language();                                                                                         \
        TestEnvironment env;                                                                                           \
        TestClass tc;                                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
