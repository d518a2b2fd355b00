#pragma once

// Free of the web engine's headers: the login and main windows reach the web session through these.

class HttpSession;
class QWidget;

// Copies the login's session cookie PHPSESSID into the web engine's profile, for the service's host, so that the
// pages open signed in. False, copying nothing, when the session holds none.
bool copy_session_cookie(const HttpSession& session);

// The logout's end of the web session: every pop-up of main_window closes and its pages answer no downloads,
// and the session cookie leaves the web engine's store and its file, so the next person at the machine sees
// nothing of this account. Waits for the store (timers and painting go on); false when it did not answer in time.
bool end_web_session(QWidget* main_window);

// Destroys every web view below root, with its page; the web engine's profile must not outlive a page.
void destroy_web_views(QWidget* root);
