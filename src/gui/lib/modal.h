#pragma once

#include <QDialog>
#include <QString>

#include <functional>

// Every modal box and dialog of the client runs through here, so tests can read what the user would
// have been shown and answer it instead of a person.
using ModalHandler = std::function<int(QDialog& dialog)>;

// Runs the dialog modally (or hands it to the installed handler) and returns its result.
int run_modal(QDialog& dialog);

// Installs a handler for every later run_modal; an empty handler restores exec(). Returns the previous one.
ModalHandler set_modal_handler(ModalHandler handler);

// A file the user is asked for: one to open, or where to save.
struct FileDialogRequest {
    QWidget* parent = nullptr;
    QString title;
    QString proposed; // the file offered, or the folder to start in; empty: the last folder used
    QString filter;   // name filters, ";;" between them
    bool save = false;
    QString default_suffix; // added to a name saved without one
};

using FileDialogHandler = std::function<QString(const FileDialogRequest& request)>;

// Every open and save dialog of the client: the path chosen, empty when the user cancelled. Without an
// installed handler, a file dialog runs through run_modal.
QString choose_file(const FileDialogRequest& request);

// Installs a handler for every later choose_file; an empty handler restores the dialog. Returns the previous one.
FileDialogHandler set_file_dialog_handler(FileDialogHandler handler);
