#include "lib/modal.h"

namespace {
ModalHandler& handler_slot()
{
    static ModalHandler handler;
    return handler;
}
} // namespace

int run_modal(QDialog& dialog)
{
    if (const ModalHandler& handler = handler_slot())
        return handler(dialog);
    return dialog.exec();
}

ModalHandler set_modal_handler(ModalHandler handler)
{
    ModalHandler previous = std::move(handler_slot());
    handler_slot() = std::move(handler);
    return previous;
}
