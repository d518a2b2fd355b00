// The merge tab with a 100,000-row .xlsx on the real widgets offscreen: the file chosen until the sheet
// shows (read on the worker, then the model and the column widths on the GUI thread), the receiver check,
// ticking two columns, the 100,000 merged messages with their recipients, and the send record's JSON,
// each with its peak memory and the longest time the GUI thread did not turn. Figures only; nothing
// passes or fails.
#include "lib/modal.h"
#include "lib/mytable_merge.h"
#include "lib/send_data.h"
#include "test_support.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/excel_merge_send.h"

#include "bench_summary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The row count the final check compares against, so write_sheet must produce rows that all
// survive the receiver check.
constexpr int kRows = 100000;
constexpr int kRounds = 3;

// 이름, 휴대폰 (numbers without their leading zero), 금액 (#,##0) and 메모.
bool write_sheet(const QString& path)
{
    // An .xlsx made afresh with libxlsxwriter for each run. A null workbook is the only failure
    // caught early; the results of the single cell writes are ignored, and the closing call
    // decides success.
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* amount = workbook_add_format(book);
    format_set_num_format(amount, "#,##0");
    const char* titles[] = {"이름", "휴대폰", "금액", "메모"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(sheet, 0, c, titles[c], nullptr);
    // Row 0 holds the titles, so recipient i lands on sheet row i + 1. For i = 998 the cells are
    // 고객998, 1000000998 and 1000, since 998 % 997 is 1. Each phone differs from the others, while
    // amounts repeat every 997 rows and the long memo stands in one row of every 5000, 20 in all.
    for (int i = 0; i < kRows; ++i) {
        worksheet_write_string(sheet, i + 1, 0, QStringLiteral("고객%1").arg(i).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, i + 1, 1, 1000000000.0 + i, nullptr);
        worksheet_write_number(sheet, i + 1, 2, 1000.0 * (i % 997), amount);
        worksheet_write_string(sheet, i + 1, 3, i % 5000 == 0 ? "이번 달 적립금 안내를 드립니다" : "-", nullptr);
    }
    // The file is assembled and written only here, and the same call frees the workbook, sheet and
    // format, so none of them may be used afterwards.
    return workbook_close(book) == LXW_NO_ERROR;
}

// Times fn on the clock, its peak memory above what the process held before, and the longest time the GUI
// thread did not turn meanwhile (all of fn's, as it runs there whole).
template <typename Fn> void measure(bench::Case& into, Fn&& fn)
{
    bench::MemoryProbe memory;
    bench::StallProbe stalls;
    memory.start();
    QElapsedTimer clock;
    clock.start();
    stalls.start();
    fn();
    // Stopped into a local first, because C++ leaves the order in which the arguments of add() are
    // evaluated open. The probe thus ends before the clock and the memory peak are read.
    const qint64 stall = stalls.stop();
    into.add(double(clock.nsecsElapsed()) / 1e6, memory.peak_mb_above(), stall);
}

} // namespace

int main(int argc, char** argv)
{
    const bool summary = bench::summary_requested(argc, argv);
    // Must precede QApplication, which picks its platform plugin while being constructed. A
    // platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    apply_style_sheet(app);
    TestEnvironment env;
    const QVariantMap account{{QStringLiteral("usercode"), QStringLiteral("BENCH")},
                              {QStringLiteral("money"), QStringLiteral("100000000")},
                              {QStringLiteral("pay_sms"), QStringLiteral("20")},
                              {QStringLiteral("pay_lms"), QStringLiteral("50")}};
    MessagePanelRight panel(nullptr, nullptr, account);
    QPlainTextEdit edit;
    ExcelMergeTab* tab = panel.tab2;
    // The panel was built with null pointers, so the tab is handed its message editor here. The
    // ticks below work on this same widget, and the main loop reads the finished text back from
    // it.
    tab->content_edit = &edit;
    panel.resize(900, 640);
    panel.show();
    panel.tab_widget->setCurrentIndex(1);
    // Nobody is there to answer a dialog: message boxes get their first button clicked and
    // anything else is rejected, so no round waits for a user.
    set_modal_handler([](QDialog& dialog) -> int {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            box->buttons().first()->click();
            return box->result();
        }
        return QDialog::Rejected;
    });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("머지.xlsx"));
    if (!write_sheet(path)) {
        std::printf("could not write %s\n", qPrintable(path));
        return 1;
    }

    bench::Case load, receiver, tick, merge, json;
    int rows = 0;
    int messages = 0;
    for (int r = 0; r < kRounds; ++r) {
        bench::StallProbe stalls;
        bench::MemoryProbe memory;
        bool done = false;
        // Connected before load_file so that the signal cannot be missed, and disconnected after
        // the wait because the lambda refers to this round's own done flag.
        const auto finished = QObject::connect(tab, &ExcelMergeTab::load_finished, [&] { done = true; });
        memory.start();
        QElapsedTimer clock;
        clock.start();
        tab->load_file(path);
        // The clock and the memory probe cover the load_file call itself, while the stall probe
        // watches from its return until the sheet is there.
        stalls.start();
        // measure() does not fit this step: the worker's result reaches the GUI thread through the
        // event loop, which has to keep turning until load_finished arrives.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        load.add(double(clock.nsecsElapsed()) / 1e6, memory.peak_mb_above(), stalls.stop());
        QObject::disconnect(finished);

        measure(receiver, [&] { tab->receiver_combo->setCurrentIndex(2); });
        // Read after the receiver check, so it counts the rows that check left. A missing model
        // counts as 0 and fails the comparison after the loop.
        rows = tab->model ? tab->model->rowCount() : 0;

        edit.setPlainText(QStringLiteral("안녕하세요 님, 이번 달 적립금은 원입니다."));
        QTextCursor cursor = edit.textCursor();
        // 안녕하세요 and the space take positions 0 to 5, so 6 puts the cursor just before 님 for the
        // first tick. textCursor() returns a copy, hence the setTextCursor() that follows.
        cursor.setPosition(6);
        edit.setTextCursor(cursor);
        measure(tick, [&] {
            tab->handle_checkbox_click(0);
            edit.moveCursor(QTextCursor::End);
            tab->handle_checkbox_click(2);
        });

        // Declared outside the timed lambda because the JSON step below takes the same recipients.
        MergeRecipients recipients;
        measure(merge, [&] { recipients = panel.get_tab2_recipients(); });
        messages = recipients.rows.size();

        ComposeValues compose;
        compose.panel_type = QStringLiteral("lms");
        compose.content = edit.toPlainText();
        compose.sender = QStringLiteral("01012345678");
        QByteArray bytes;
        measure(json, [&] { bytes = send_data_json(make_send_data(compose, recipients, false, false)); });
        tab->clear_table();
    }

    // Both counts are overwritten in each round, so this judges the last one. A single lost row or
    // message means the timings were not for the full size, and no figures are printed.
    if (rows != kRows || messages != kRows) {
        std::printf("merge failed: %d rows kept, %d messages\n", rows, messages);
        return 1;
    }
    if (summary) {
        bench::print_summary("merge_xlsx_100k_to_sheet", load);
        bench::print_summary("merge_receiver_check_100k", receiver);
        bench::print_summary("merge_messages_100k", merge);
        bench::print_summary("merge_send_record_100k", json);
    } else {
        std::printf("100,000-row .xlsx in the merge tab, %d rounds (%d rows kept, %d messages)\n", kRounds, rows,
                    messages);
        bench::print_detail("merge_xlsx_100k_to_sheet", "file chosen to sheet shown", load, true);
        bench::print_detail("merge_receiver_check_100k", "receiver column checked", receiver, true);
        // The ticks have no name of their own and appear only in the detailed output; the summary
        // leaves them out.
        bench::print_detail("", "two columns ticked", tick, true);
        bench::print_detail("merge_messages_100k", "100,000 messages with their recipients", merge, true);
        bench::print_detail("merge_send_record_100k", "send record as JSON", json, true);
    }
    set_modal_handler({});
    return 0;
}
