/*
 * Drives real widgets the way a user would and stands in for what would block a test or leave its
 * process: modal dialogs, file choosers, worker timing and the desktop's browser. The recorder,
 * hold and dialog classes install a hook in their constructor and undo it in their destructor, so
 * nested ones must end in reverse order. The input helpers show and activate the window first,
 * then send mouse or key events, and their result tells whether the target was found. sign_in
 * combines these pieces: it fills in the login window, records its dialogs and runs the event loop
 * until the hand-off page is gone. TestEnvironment has to exist before StandInBrowser, which takes
 * its folders from the variables set there.
 */
#include "test_support.h"

#include "config/kor.h"
#include "devserver_client.h"
#include "lib/modal.h"
#include "lib/thread/work_stop.h"
#include "ui/login_body.h"
#include "ui/login_window.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

TestEnvironment::TestEnvironment()
{
    // Every folder of its own, not Qt's shared test mode: tests run in parallel processes, and a shared
    // settings store or web-engine profile lets one process's state leak into another's.
    qputenv("LOCALAPPDATA", dir_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (dir_.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("TMPDIR", dir_.path().toLocal8Bit());
    // Offscreen, a box nobody answers would hold the test until its time-out; it is said and closed instead.
    // A ModalRecorder takes over while it lives.
    set_modal_handler([](QDialog& dialog) -> int {
        const auto* box = qobject_cast<QMessageBox*>(&dialog);
        qWarning("a %s nobody answers was closed: %s %s", dialog.metaObject()->className(),
                 qPrintable(dialog.windowTitle()), box ? qPrintable(plain_warning_text(box->text())) : "");
        // Closes the dialog as a refusal, and the returned code tells the caller the same.
        dialog.reject();
        return QDialog::Rejected;
    });
}

// Owned jointly by the hold and the probe's lambda, so the mutex and condition variable outlive
// the hold while a worker is still waking up inside the probe.
struct StopPointHold::State {
    std::mutex mutex;
    std::condition_variable released_cv;
    int at = 1;
    int seen = 0;
    bool reached = false;
    bool released = false;
};

StopPointHold::StopPointHold(int at) : state_(std::make_shared<State>())
{
    state_->at = at;
    set_stop_point_probe([state = state_] {
        std::unique_lock<std::mutex> lock(state->mutex);
        // Counts arrivals across threads. With at = 2 the first arrival passes, the second is held
        // and the third passes again, because the count equals at just once.
        if (++state->seen != state->at)
            return;
        state->reached = true;
        // Waiting gives up the mutex, which lets reached() and release() in from the test's
        // thread. The condition also lets a worker through at once when release() came before it.
        state->released_cv.wait(lock, [&] { return state->released; });
    });
}

StopPointHold::~StopPointHold()
{
    // Frees a worker that is still held; taking the probe away alone would leave it waiting.
    release();
    set_stop_point_probe({});
}

bool StopPointHold::reached() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Stays true after release(), since nothing resets it.
    return state_->reached;
}

void StopPointHold::release()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->released = true;
    }
    state_->released_cv.notify_all();
}

ModalRecorder::ModalRecorder()
{
    // The handler captures this object's address and is called for as long as it is installed,
    // hence the exchange back in the destructor.
    previous_ = set_modal_handler([this](QDialog& dialog) -> int {
        ShownModal m;
        m.class_name = QString::fromLatin1(dialog.metaObject()->className());
        m.title = dialog.windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            m.text = box->text();
            for (QAbstractButton* b : box->buttons())
                m.buttons << b->text();
        }
        // Recorded before the answer is worked out, so the answer function can look at this
        // dialog's entry, and a dialog opened from within it comes later in the list.
        shown.push_back(m);
        if (answer)
            return answer(dialog);
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            // A real click sets the box's result and clicked button as a user's would; a box
            // without buttons keeps the result it has.
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
            return box->result();
        }
        dialog.accept();
        return QDialog::Accepted;
    });
}

ModalRecorder::~ModalRecorder()
{
    set_modal_handler(std::move(previous_));
}

QStringList ModalRecorder::texts() const
{
    QStringList out;
    for (const ShownModal& m : shown)
        out << m.text;
    return out;
}

QString ModalRecorder::last_plain_text() const
{
    // Goes by the last modal of any kind: after a dialog that is not a message box the text is
    // empty.
    return shown.isEmpty() ? QString() : plain_warning_text(shown.last().text);
}

FileDialogAnswer::FileDialogAnswer(const QString& chosen) : path(chosen)
{
    // The path is read anew for each dialog, so a test can change it between two of them.
    previous_ = set_file_dialog_handler([this](const FileDialogRequest& request) {
        asked.push_back(request);
        return path;
    });
}

FileDialogAnswer::~FileDialogAnswer()
{
    set_file_dialog_handler(std::move(previous_));
}

QString plain_warning_text(const QString& box_text)
{
    QString t = box_text;
    t.remove(QRegularExpression(QStringLiteral("^<div height=\"64\"><br />")));
    t.remove(QRegularExpression(QStringLiteral("</div>$")));
    // The padding sits inside the div, so it is at the end of the string only after the closing
    // tag has gone: "Saved&nbsp;&nbsp;</div>" becomes "Saved&nbsp;&nbsp;" and then "Saved". Text
    // without this markup comes back unchanged.
    t.remove(QRegularExpression(QStringLiteral("(&nbsp;)+$")));
    return t;
}

QStringList label_texts(const QList<QLabel*>& labels)
{
    QStringList out;
    for (const QLabel* label : labels)
        out << label->text();
    return out;
}

namespace {
// Shows the window of a widget that a recorded modal never showed, active, so that it takes keys.
bool show_for_input(QWidget* widget)
{
    QWidget* window = widget->window();
    if (!window->isVisible())
        window->show();
    window->activateWindow();
    // Key events go by the focus widget, which exists only in an active window, so being exposed
    // is not enough.
    return QTest::qWaitForWindowExposed(window) && QTest::qWaitForWindowActive(window);
}
} // namespace

bool click_label_link(QLabel* label, const QString& href)
{
    if (!show_for_input(label))
        return false;
    QString hovered;
    // The label reports an empty link when the mouse leaves one, so hovered follows the point
    // tested last.
    const auto connection =
        QObject::connect(label, &QLabel::linkHovered, [&hovered](const QString& link) { hovered = link; });
    QPoint at(-1, -1);
    // Tries every second pixel, row by row. at.x() stays -1 until a point hits; then the break
    // ends the row and the loop condition ends the search.
    for (int y = 1; y < label->height() && at.x() < 0; y += 2) {
        for (int x = 1; x < label->width(); x += 2) {
            QMouseEvent move(QEvent::MouseMove, QPoint(x, y), label->mapToGlobal(QPoint(x, y)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(label, &move);
            if (hovered == href) {
                at = QPoint(x, y);
                break;
            }
        }
    }
    // The lambda writes to a local variable, so the connection must not outlast this function.
    QObject::disconnect(connection);
    if (at.x() < 0)
        return false;
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

bool enter_label_link(QLabel* label, const QString& href)
{
    if (!show_for_input(label))
        return false;
    // The limit makes the search end with false in a window where Tab keeps going round without
    // reaching the label's link.
    for (int tab = 0; tab < 10; ++tab) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return false;
        // The label selects the link the keyboard is on.
        if (focus == label && label->hasSelectedText() &&
            label->text().contains(QStringLiteral("href=\"%1\"").arg(href))) {
            QTest::keyClick(label, Qt::Key_Return);
            return true;
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return false;
}

bool click_calendar_day(QCalendarWidget* calendar, const QDate& day)
{
    if (!show_for_input(calendar) || calendar->yearShown() != day.year() || calendar->monthShown() != day.month())
        return false;
    // This is the object name Qt gives the grid inside its calendar widget; a Qt without it makes
    // the function return false.
    auto* view = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!view)
        return false;
    const QAbstractItemModel* model = view->model();
    // A visible header takes up the model's first row or column, which has to be skipped when
    // counting days.
    const int first_row = calendar->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    const int first_column = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
    // The grid starts with the last days of the month before: the shown month begins at the first "1".
    int days = 0;
    for (int row = first_row; row < model->rowCount(); ++row) {
        for (int column = first_column; column < model->columnCount(); ++column) {
            const QModelIndex cell = model->index(row, column);
            // In a grid that begins 29, 30, 31, 1, 2 the first three cells are skipped and the "1"
            // starts the count, so the 2nd is the fifth cell. From there cells are counted, not
            // read, and the day is reached before the next month's cells begin.
            if (days == 0 && cell.data().toInt() != 1)
                continue;
            if (++days == day.day()) {
                // Item views take mouse events on their viewport, and visualRect() is in its
                // coordinates.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
                return true;
            }
        }
    }
    return false;
}

namespace {
// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The channels are made
// linear before weighting, as the stored values do not grow in step with the light.
double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}
} // namespace

double chosen_entry_contrast(QComboBox* combo, const QString& name)
{
    if (!show_for_input(combo))
        return 0;
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }) || !QTest::qWaitForWindowExposed(view->window()))
        return 0;
    const QRect entry = view->visualRect(view->currentIndex());
    const QImage painted = view->viewport()->grab(entry).toImage();
    // The entry's background is its most frequent colour; its text the colour farthest from that.
    QHash<QRgb, int> counts;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            ++counts[painted.pixel(x, y)];
    QRgb background = 0;
    // counts.value() gives 0 for a colour that was not painted, so the starting value loses to the
    // first colour counted.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    const double back = luminance(background);
    double ratio = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double text = luminance(it.key());
        // White on black gives (1 + 0.05) / (0 + 0.05) = 21. Taking the larger luminance on top
        // makes light on dark and dark on light count alike, and the maximum passes over the
        // blended pixels at the edges of the letters.
        ratio = std::max(ratio, (std::max(back, text) + 0.05) / (std::min(back, text) + 0.05));
    }
    const QString shots = qEnvironmentVariable("TEVANO_TEST_SHOTS");
    if (!shots.isEmpty()) {
        QWidget* window = combo->window();
        QWidget* popup = view->window();
        QPixmap shot = window->grab();
        // The list is a window of its own and missing from the combo box window's picture, so the
        // two are grabbed separately and joined by their distance on the screen.
        const QPoint at = popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
        // The list may stick out on any side. For a 300x200 window and a 200x100 list at (-10,
        // 180) the joint area is 310x280 and starts at x = -10; subtracting that corner draws the
        // window at x = 10 and the list at x = 0.
        const QRect both = shot.rect().united(QRect(at, popup->size()));
        QPixmap whole(both.size());
        whole.fill(Qt::darkGray);
        QPainter painter(&whole);
        painter.drawPixmap(-both.topLeft(), shot);
        painter.drawPixmap(at - both.topLeft(), popup->grab());
        // Painting must be finished before the pixmap is saved.
        painter.end();
        QDir().mkpath(shots);
        whole.save(QDir(shots).filePath(name + QStringLiteral(".png")));
    }
    combo->hidePopup();
    return ratio;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    QEventLoop loop;
    QTimer pass;
    QObject::connect(&pass, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The timer breaks off the loop every 10 ms so that the condition gets asked, while events in
    // between are handled as soon as they arrive.
    pass.start(10);
    for (;;) {
        // As qWaitFor does: what was deleted later is gone before the condition is asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Asked before the deadline is, so even a time-out of 0 checks the condition once.
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        loop.exec();
    }
}

std::unique_ptr<MainWindow> sign_in(const DevAccount& account, QString* why)
{
    // Becomes null when the window deletes itself after a successful login, which makes the delete
    // at the end do nothing; after a failed login that delete removes it.
    QPointer<LoginWindow> window = new LoginWindow;
    window->show();
    LoginBody* body = window->login_body;
    body->id_input->setText(account.userid);
    body->pw_input->setText(account.password);
    // Has to be in place before the login starts: it answers the boxes a refused login opens and
    // keeps their text for the reason.
    ModalRecorder modals;
    body->handle_login();
    // Takes ownership of the main window here, before wait_until() carries out pending deletions
    // that may include the login window.
    std::unique_ptr<MainWindow> main(body->main_window);
    if (!main && why)
        *why = modals.shown.isEmpty() ? QStringLiteral("no main window opened") : modals.last_plain_text();
    // A successful login closed its window, which deletes itself when closed; the hand-off's keep-alive
    // page goes once it has reached the service, so the login's traffic has ended when this returns.
    if (main && !wait_until([&] { return main->findChildren<QWebEngineView*>().isEmpty(); }, 20000)) {
        if (why)
            *why = QStringLiteral("the keep-alive page never finished loading");
        // A window whose page did not finish is destroyed, so the caller gets null along with the
        // reason.
        main.reset();
    }
    delete window.data();
    return main;
}

QString test_data_path(const QString& name)
{
    return qEnvironmentVariable("TEVANO_TEST_DATA") + QLatin1Char('/') + name;
}

QColor shown_color(QWidget* widget, const QPoint& pos)
{
    return widget->grab().toImage().pixelColor(pos);
}

void write_test_file(const QString& path, const QByteArray& data, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Ends the test program, since what follows would run without the file it depends on.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

namespace {
QString mimeapps()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
}

void register_handler(const QByteArray& desktop)
{
    // Rewrites the whole file, so the latest registration replaces the one before for both
    // schemes.
    write_test_file(mimeapps(), "[Default Applications]\nx-scheme-handler/https=" + desktop +
                                    "\nx-scheme-handler/http=" + desktop + "\n");
}
} // namespace

StandInBrowser::StandInBrowser()
{
    const QString dir = qEnvironmentVariable("XDG_DATA_HOME");
    record_ = dir + QStringLiteral("/standin-browser.record");
    QFile::remove(record_);
    // The name holds a space, which is why the Exec line below puts the path in quotes; without
    // them it would be split into two words.
    const QString script = dir + QStringLiteral("/bin/standin browser");
    write_test_file(script,
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record_.toUtf8() + "'\n", true);
    write_test_file(dir + QStringLiteral("/applications/standin-browser.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=\"" + script.toUtf8() + "\" %u\n");
    register_handler("standin-browser.desktop");
}

StandInBrowser::~StandInBrowser()
{
    // Removes the registration; the script and the desktop entry stay in the temporary folder.
    QFile::remove(mimeapps());
}

void StandInBrowser::unregister()
{
    register_handler("no-such-browser.desktop");
}

QStringList StandInBrowser::arguments() const
{
    QFile file(record_);
    // There is no record until the script has run with an argument, so a missing file means no
    // arguments yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Dropping empty parts removes the piece after the last newline; an argument that is itself
    // empty is lost as well.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList StandInBrowser::wait_for_arguments(int count, int timeout_ms) const
{
    QElapsedTimer timer;
    timer.start();
    // The count is of arguments, not starts: one start with two arguments satisfies 2. On a
    // time-out the caller gets whatever has arrived, so it must check the size itself.
    while (arguments().size() < count && timer.elapsed() < timeout_ms)
        QTest::qWait(20);
    return arguments();
}

void StandInBrowser::clear()
{
    QFile::remove(record_);
}
