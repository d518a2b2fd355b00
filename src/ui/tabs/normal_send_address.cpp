#include "ui/tabs/normal_send.h"

#include "lib/dialog/address_book_dialog.h"
#include "lib/modal.h"

void GeneralSendTab::open_address_dialog()
{
    AddressBookDialog dialog(user_data, this);
    // Each emission while the dialog is open is one batch.
    connect(&dialog, &AddressBookDialog::selectedRows, this, &GeneralSendTab::add_row_table);
    run_modal(dialog);
}
