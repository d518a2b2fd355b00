#pragma once

#include <QDialog>

#include <functional>

// Every modal box and dialog of the client runs through here, so tests can read what the user would
// have been shown and answer it instead of a person.
using ModalHandler = std::function<int(QDialog& dialog)>;

// Runs the dialog modally (or hands it to the installed handler) and returns its result.
int run_modal(QDialog& dialog);

// Installs a handler for every later run_modal; an empty handler restores exec(). Returns the previous one.
ModalHandler set_modal_handler(ModalHandler handler);
