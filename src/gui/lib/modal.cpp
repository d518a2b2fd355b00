/*
 * Runs dialogs behind two replaceable handlers, one for modal dialogs and one for file choices. A
 * file choice asks its own handler first; without one it builds a QFileDialog and goes through
 * run_modal, where the modal handler can still take it.
 */
#include "lib/modal.h"

#include "lib/loading_widget.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
ModalHandler& handler_slot()
{
    // Built on first use, so a handler can be installed even during static initialisation.
    static ModalHandler handler;
    return handler;
}

FileDialogHandler& file_handler_slot()
{
    static FileDialogHandler handler;
    return handler;
}
} // namespace

int run_modal(QDialog& dialog)
{
    // Lives until the return, so the overlays stay hidden for the whole run, with a handler too.
    const OverlayCover cover(dialog);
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

QString choose_file(const FileDialogRequest& request)
{
    if (const FileDialogHandler& handler = file_handler_slot())
        return handler(request);
    // A whole path is offered as its folder and its name: given at once, Qt drops a folder that does not exist.
    const QFileInfo proposed(request.proposed);
    // "/home/a/list.xlsx" opens in "/home/a" with the file preselected; an existing folder or a
    // relative name is passed on unchanged.
    const bool whole_path = proposed.isAbsolute() && !proposed.isDir();
    QFileDialog dialog(request.parent, request.title, whole_path ? proposed.path() : request.proposed, request.filter);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.default_suffix.isEmpty())
        dialog.setDefaultSuffix(request.default_suffix);
    if (whole_path)
        dialog.selectFile(request.proposed);
    if (run_modal(dialog) != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

FileDialogHandler set_file_dialog_handler(FileDialogHandler handler)
{
    FileDialogHandler previous = std::move(file_handler_slot());
    file_handler_slot() = std::move(handler);
    return previous;
}
