#include "installer.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace platform {
namespace {

std::wstring to_wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> buf(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, buf.data(), n);
    return std::wstring(buf.data());
}

std::string to_utf8(const std::wstring& wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> buf(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, buf.data(), n, nullptr, nullptr);
    return std::string(buf.data());
}

std::string system_text(DWORD code)
{
    wchar_t* buf = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
    if (buf)
        LocalFree(buf);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    char hex[16];
    wsprintfA(hex, "0x%08lX", static_cast<unsigned long>(code));
    return text.empty() ? std::string(hex) : to_utf8(text) + " (" + hex + ")";
}

std::wstring folder_of(const std::wstring& path)
{
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// The simple display name of the first signer's certificate in a verified trust state.
std::wstring signer_name(HANDLE state)
{
    CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = data ? WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!cert || !cert->pCert)
        return {};
    const DWORD n = CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (n <= 1)
        return {};
    std::vector<wchar_t> buf(n, L'\0');
    CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buf.data(), n);
    return std::wstring(buf.data());
}

} // namespace

InstallerLaunch launch_installer(const std::string& path)
{
    const std::wstring file = to_wide(path);
    const std::wstring dir = folder_of(file);
    // The shell may hand the start to COM objects; they want an apartment on this (worker) thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = nullptr;
    info.lpDirectory = dir.empty() ? nullptr : dir.c_str();
    info.nShow = SW_SHOWNORMAL;
    info.hInstApp = nullptr;

    InstallerLaunch out;
    if (ShellExecuteExW(&info)) {
        out.started = true;
        if (info.hProcess)
            CloseHandle(info.hProcess);
    } else {
        const DWORD code = GetLastError();
        out.code = static_cast<long>(code);
        out.declined = code == ERROR_CANCELLED;
        out.detail = system_text(code);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return out;
}

SignatureCheck verify_installer_signature(const std::string& path, const std::string& publisher, std::string* detail)
{
    const std::wstring file = to_wide(path);
    WINTRUST_FILE_INFO file_info;
    ZeroMemory(&file_info, sizeof file_info);
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = file.c_str();

    WINTRUST_DATA trust;
    ZeroMemory(&trust, sizeof trust);
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &file_info;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    trust.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    SignatureCheck result = SignatureCheck::Invalid;
    if (status != ERROR_SUCCESS) {
        if (detail)
            *detail = system_text(static_cast<DWORD>(status));
    } else {
        const std::wstring signer = signer_name(trust.hWVTStateData);
        // An empty expected name matches no one: a build that names no publisher runs no installer.
        if (!publisher.empty() && signer == to_wide(publisher)) {
            result = SignatureCheck::Verified;
        } else {
            result = SignatureCheck::WrongPublisher;
            if (detail)
                *detail = to_utf8(signer);
        }
    }
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    return result;
}

} // namespace platform
