#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

// The black 80 x 30 buttons of the small input dialogs, centred in a row: the first accepts, the second rejects.
QHBoxLayout* accept_reject_row(QDialog* dialog, const QString& accept_text, const QString& reject_text,
                               const QString& border, QPushButton** accept = nullptr, QPushButton** reject = nullptr);
