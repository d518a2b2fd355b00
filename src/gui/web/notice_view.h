#pragma once

// Free of the web engine's headers, for the login window.

class QWebEngineView;
class QWidget;

// The login window's view of the service's notice page, in parent, its links handed to the default browser; also
// blocks the CDN's beacon in the profile. view holds it until the application quits, when it goes (and view
// clears), so that its page never outlives the web engine. Returns it for a layout.
QWidget* build_notice_view(QWidget* parent, QWebEngineView*& view);
