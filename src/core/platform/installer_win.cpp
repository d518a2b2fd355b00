/*
 * Starts an installer through the Windows shell and checks who signed it. The two jobs are
 * independent calls: launch_installer does not verify, so the caller has to ask
 * verify_installer_signature first and act on its answer. The check runs WinVerifyTrust in two
 * steps, verify and close, and the signer's name has to be read between them, while the trust
 * state still exists.
 */
#include "installer.h"

#include "win_util.h"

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

std::wstring folder_of(const std::wstring& path)
{
    // Both separators count: C:\dl/setup.exe gives C:\dl.
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// The simple display name of the first signer's certificate in a verified trust state.
std::wstring signer_name(HANDLE state)
{
    // Each lookup depends on the one before; a missing link ends in an empty name, which the
    // caller treats as the wrong publisher.
    CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = data ? WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!cert || !cert->pCert)
        return {};
    // The count includes the terminating null, so 1 means an empty name.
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
    const std::wstring file = win::widen(path);
    const std::wstring dir = folder_of(file);
    // The shell may hand the start to COM objects; they want an apartment on this (worker) thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    // Asks for the process handle, which then has to be closed here; closing it does not end the
    // installer.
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
        // Read before any other call can overwrite the thread's last error, CoUninitialize
        // included.
        const DWORD code = GetLastError();
        out.code = static_cast<long>(code);
        out.declined = code == ERROR_CANCELLED;
        out.detail = win::error_text(code);
    }
    // Only a successful CoInitializeEx is balanced, S_FALSE included. If the thread already had
    // another apartment model the call failed, and uninitializing would drop a reference that
    // belongs to someone else.
    if (SUCCEEDED(com))
        CoUninitialize();
    return out;
}

bool installer_signature_checked()
{
    return true;
}

SignatureCheck verify_installer_signature(const std::string& path, const std::string& publisher, std::string* detail)
{
    const std::wstring file = win::widen(path);
    WINTRUST_FILE_INFO file_info;
    ZeroMemory(&file_info, sizeof file_info);
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = file.c_str();

    WINTRUST_DATA trust;
    ZeroMemory(&trust, sizeof trust);
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    // Revocation is checked along the certificate chain; the provider flag below leaves out the
    // root.
    trust.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &file_info;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    trust.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window tells WinVerifyTrust that no user is there to be asked.
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    SignatureCheck result = SignatureCheck::Invalid;
    if (status != ERROR_SUCCESS) {
        if (detail)
            *detail = win::error_text(static_cast<DWORD>(status));
    } else {
        // The comparison below is exact, case included, so a certificate renewed under a different
        // display name yields WrongPublisher.
        const std::wstring signer = signer_name(trust.hWVTStateData);
        // An empty expected name matches no one: a build that names no publisher runs no installer.
        if (!publisher.empty() && signer == win::widen(publisher)) {
            result = SignatureCheck::Verified;
        } else {
            result = SignatureCheck::WrongPublisher;
            if (detail)
                *detail = win::narrow(signer);
        }
    }
    // The verify step allocated state data that only this second call frees, so it runs after a
    // failed check too. Its return value is ignored; result is already settled.
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    return result;
}

} // namespace platform
