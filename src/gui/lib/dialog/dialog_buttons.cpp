#include "lib/dialog/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout* accept_reject_row(QDialog* dialog, const QString& accept_text, const QString& reject_text,
                               const QString& border, QPushButton** accept, QPushButton** reject)
{
    const QString style = QStringLiteral("QPushButton { background-color: black; color: white; font-size: 16px;"
                                         " border: %1; border-radius: 4px; }")
                              .arg(border);
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* ok = new QPushButton(accept_text, dialog);
    auto* cancel = new QPushButton(reject_text, dialog);
    for (QPushButton* button : {ok, cancel}) {
        button->setFixedSize(80, 30);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(style);
        row->addWidget(button);
    }
    ok->setObjectName(QStringLiteral("acceptButton"));
    cancel->setObjectName(QStringLiteral("rejectButton"));
    ok->setDefault(true);
    row->addStretch();
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    if (accept)
        *accept = ok;
    if (reject)
        *reject = cancel;
    return row;
}
