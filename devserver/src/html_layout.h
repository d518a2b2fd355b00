#pragma once

#include <string>

// The service's page frame: one style sheet, the analytics beacon, a header with the logo.
std::string html_page(const std::string& title, const std::string& body, const std::string& head_extra = {});
// The frame of the account pages shown inside the client.
std::string app_page(const std::string& title, const std::string& body, const std::string& head_extra = {});
// The page shown when a signed-in page is asked for without a valid session.
std::string login_required_page();

constexpr const char* beacon_host = "static.cloudflareinsights.com";
