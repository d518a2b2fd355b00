/*
 * Builds a dialog with a name field and a phone field above a row of accept and cancel buttons,
 * and hands back both entries as a RecipientPair. The caller gets them from get_data, which reads
 * the fields at the time of the call, so the dialog must still exist then.
 */
#include "lib/dialog/add_person_dialog.h"

#include "config/kor.h"
#include "lib/dialog/dialog_buttons.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>

AddPersonDialog::AddPersonDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tevano 전화번호 추가"));
    // Drops the question mark button that Windows puts in a dialog's title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    const QString field_style =
        QStringLiteral("QLineEdit { font-size: 16px; padding: 2px 5px; border: 1px solid #ccc; border-radius: 4px; }");
    name_edit = new KoreanLineEdit(this);
    name_edit->setObjectName(QStringLiteral("nameEdit"));
    phone_edit = new KoreanLineEdit(this);
    phone_edit->setObjectName(QStringLiteral("phoneEdit"));
    // The validator is a child of phone_edit and is deleted with it.
    phone_edit->setValidator(new QIntValidator(phone_edit));
    for (KoreanLineEdit* edit : {name_edit, phone_edit})
        edit->setStyleSheet(field_style);

    auto* fields = new QHBoxLayout();
    fields->addWidget(new QLabel(QStringLiteral("이름:"), this));
    fields->addWidget(name_edit);
    fields->addWidget(new QLabel(QStringLiteral("전화번호:"), this));
    fields->addWidget(phone_edit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(
        accept_reject_row(this, QStringLiteral("확인"), QStringLiteral("취소"), QStringLiteral("1px solid #ccc")));
}

RecipientPair AddPersonDialog::get_data() const
{
    return RecipientPair(name_edit->text(), format_phone_number(phone_edit->text()));
}
