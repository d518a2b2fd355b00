/*
 * Both handlers have empty bodies, so calling them changes nothing.
 */
#include "ui/messagepanel_right/messagepanel_right.h"

void MessagePanelRight::handle_preview() {}

void MessagePanelRight::handle_send() {}
