/*
 * Saves the message being composed to the account's draft file and offers it back later. Each
 * watched field signal leads to changed(), which starts a single-shot timer, and its timeout
 * writes the panel's state at that moment. Nothing is saved on changes until offer_restore has
 * run, since it turns watching on.
 */
#include "lib/draft_keeper.h"

#include "lib/func_widgets.h"
#include "ui/messagepanel_left.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

int interval_limit_ms = 0;

} // namespace

void DraftKeeper::limit_interval_for_tests(int ms)
{
    interval_limit_ms = ms;
}

DraftKeeper::DraftKeeper(MessagePanelLeft* panel) : QObject(panel), panel_(panel), usercode_(panel->usercode)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &DraftKeeper::write);

    const auto on_change = [this] { changed(); };
    connect(panel->title_edit, &QLineEdit::textChanged, this, on_change);
    connect(panel->content_edit, &QPlainTextEdit::textChanged, this, on_change);
    connect(panel->date_edit, &QLineEdit::textChanged, this, on_change);
    connect(panel->split_per_min, &QLineEdit::textChanged, this, on_change);
    connect(panel->split_per_person, &QLineEdit::textChanged, this, on_change);
    for (QCheckBox* box : {panel->chk_reject, panel->chk_reserve, panel->chk_split})
        connect(box, &QCheckBox::toggled, this, on_change);
    for (QComboBox* combo : {panel->sender_combo, panel->hour_combo, panel->min_combo})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, on_change);
    connect(panel, &MessagePanelLeft::type_switched, this, on_change);
}

void DraftKeeper::offer_restore()
{
    if (const auto draft = load_draft(usercode_)) {
        if (ask_custom_question(QStringLiteral("작성 중이던 메시지가 있습니다. 불러오시겠습니까?")))
            panel_->restore_draft(*draft);
        else
            delete_draft(usercode_);
    }
    // Set last, so that filling the panel from the draft does not itself start a write.
    watching_ = true;
}

void DraftKeeper::stop()
{
    // watching_ only keeps the timer from being started; one already running would still fire
    // after the stop.
    flush();
    watching_ = false;
}

void DraftKeeper::flush()
{
    if (timer_.isActive()) {
        timer_.stop();
        write();
    }
}

void DraftKeeper::forget()
{
    // A pending timeout would otherwise write the file again after its deletion.
    timer_.stop();
    delete_draft(usercode_);
}

void DraftKeeper::changed()
{
    // A running timer is not restarted, so steady typing cannot put off the write: changes at 0,
    // 300 and 900 ms share the one at 1000 ms.
    if (watching_ && !timer_.isActive())
        timer_.start(interval_limit_ms > 0 ? qMin(kIntervalMs, interval_limit_ms) : kIntervalMs);
}

void DraftKeeper::write()
{
    const ComposeDraft draft = panel_->draft();
    // Nothing written is nothing to bring back.
    if (draft.title.isEmpty() && draft.text.isEmpty())
        delete_draft(usercode_);
    else
        save_draft(usercode_, draft);
}
