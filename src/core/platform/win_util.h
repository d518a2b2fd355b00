#pragma once

// What the Windows implementations share: UTF-8 and UTF-16 conversions and the system's error texts.

#include <string>

namespace platform::win {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
// The system's text of an error code (a Win32 error or an HRESULT) in UTF-8, with the code:
// "Access is denied. (0x00000005)"; the code alone when the system has no text for it.
std::string error_text(unsigned long code);

} // namespace platform::win
