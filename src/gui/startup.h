#pragma once

class QApplication;
class SingleInstance;

// The start-up sequence of the client, from the high-DPI environment to the event loop's result.
int run_tevano(int argc, char* argv[]);

// The application attributes start-up sets; they take effect only before the QApplication exists.
void set_application_attributes();

// Korean for what Qt itself writes, whatever the system's language: the default locale (the calendar's day
// names, numbers) and Qt's own translations of its standard dialogs and buttons. Needs the QApplication.
void use_korean_language();

// Applies the client's one style sheet, tevano.qss in the resource folder, to the whole application; its
// url("res:PATH") pictures are resolved through resource_style_path. Without the file the client runs unstyled.
void apply_style_sheet(QApplication& app);

// Tells the user when another copy holds the instance lock; true means this start must end.
bool refuse_second_instance(SingleInstance& instance);
