#pragma once

#include "lib/func.h"

#include <QDialog>

class KoreanLineEdit;

// Asks for one recipient: a name and a phone number of digits only.
class AddPersonDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddPersonDialog(QWidget* parent = nullptr);

    // The name as typed and the phone in its written form.
    RecipientPair get_data() const;

    KoreanLineEdit* name_edit = nullptr;
    KoreanLineEdit* phone_edit = nullptr;
};
