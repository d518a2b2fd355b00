/*
 * Builds a centred row of two fixed-size buttons and connects their clicks to the dialog's accept
 * and reject slots. The dialog is the buttons' parent, but the row is returned without one, so it
 * has to be added to a layout.
 */
#include "lib/dialog/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVariant>

QHBoxLayout* accept_reject_row(QDialog* dialog, const QString& accept_text, const QString& reject_text,
                               QPushButton** accept, QPushButton** reject)
{
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* ok = new QPushButton(accept_text, dialog);
    auto* cancel = new QPushButton(reject_text, dialog);
    for (QPushButton* button : {ok, cancel}) {
        button->setFixedSize(80, 30);
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("role", QStringLiteral("dialog_button"));
        row->addWidget(button);
    }
    ok->setObjectName(QStringLiteral("accept_button"));
    cancel->setObjectName(QStringLiteral("reject_button"));
    ok->setDefault(true);
    row->addStretch();
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Each out pointer may be null when that button is not wanted afterwards.
    if (accept)
        *accept = ok;
    if (reject)
        *reject = cancel;
    return row;
}
