#include "ui/tabs/normal_send.h"

#include "lib/dialog/address_book_dialog.h"
#include "lib/modal.h"

void GeneralSendTab::open_address_dialog()
{
    // A window of its own, as the service's web address book is: nothing of the panel's look carries over.
    AddressBookDialog dialog(user_data);
    // Each emission while the dialog is open is one batch.
    connect(&dialog, &AddressBookDialog::selectedRows, this, &GeneralSendTab::add_row_table);
    run_modal(dialog);
}
