// The merge tab's side of a send: recipients and their messages from one pass over the rows.
#include "ui/messagepanel_right/messagepanel_right.h"

#include "ui/tabs/excel_merge_send.h"

#include <QPlainTextEdit>

MergeRecipients MessagePanelRight::get_tab2_recipients(int limit) const
{
    const QPlainTextEdit* edit = tab2->composition_edit();
    // A missing composition field counts as empty text here and in get_final_messages, so both
    // still go on to read the sheet.
    return merge_recipients(tab2->merge_sheet(), edit ? edit->toPlainText() : QString(), limit);
}

// Fills only phone and leaves name empty. It asks for the recipients without a limit, so entry i
// is the phone of rows[i] in that result.
NamePhoneLists MessagePanelRight::get_tab2_name_phone_list() const
{
    NamePhoneLists out;
    const MergeRecipients recipients = get_tab2_recipients();
    out.phone.reserve(recipients.rows.size());
    for (const MergeRecipient& r : recipients.rows)
        out.phone << r.phone;
    return out;
}

QStringList MessagePanelRight::get_final_messages(int limit) const
{
    const QPlainTextEdit* edit = tab2->composition_edit();
    return merge_messages(tab2->merge_sheet(), edit ? edit->toPlainText() : QString(), limit);
}
