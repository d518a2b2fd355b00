// Runs under Wine: the Windows installer layer against real files. Started as "설치.exe" it is the
// installer stand-in and leaves a mark in its working folder; otherwise it checks and exits non-zero on
// the first fault.
#include "installer.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// With length -1 the call counts the terminating zero, so L"ab" gives n = 3 and a string of 2
// chars; the second call then writes its zero onto the string's own terminator. An empty input (n
// = 1) and a failed conversion (n = 0) both return an empty string.
std::string utf8(const std::wstring& w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

// Returns 1 so that a check in wmain can print its reason and end the process with a failing code
// in one return.
int fault(const char* what, const std::string& detail = std::string())
{
    std::printf("FAIL: %s %s\n", what, detail.c_str());
    return 1;
}

} // namespace

int wmain(int, wchar_t** argv)
{
    const std::wstring self = argv[0];
    // One binary plays both parts: the copy made below under this name is told apart by the path
    // it was started with.
    if (self.find(L"\uC124\uCE58.exe") != std::wstring::npos) { // 설치.exe
        // The name is relative, so the mark lands in whatever working folder the launch chose;
        // finding it beside the installer proves that folder was right.
        HANDLE mark = CreateFileW(L"installer-ran", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (mark != INVALID_HANDLE_VALUE)
            CloseHandle(mark);
        return 0;
    }
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);

    if (!platform::installer_signature_checked())
        return fault("the Windows layer checks signatures");
    std::string detail;
    // The probe's own executable serves as the unsigned sample, and the refusal must also come
    // with a reason in detail.
    if (platform::verify_installer_signature(utf8(module), "Tevano", &detail) != platform::SignatureCheck::Invalid ||
        detail.empty())
        return fault("an unsigned file must not verify", detail);
    detail.clear();
    if (platform::verify_installer_signature(utf8(module), "", &detail) != platform::SignatureCheck::Invalid)
        return fault("an unsigned file must not verify for an empty publisher");

    // A Korean folder and file name, as on a Korean user's machine.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"\uD14C\uBC14\uB178 tempdata"; // 테바노 tempdata
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring installer = folder + L"\\\uC124\uCE58.exe";
    const std::wstring mark = folder + L"\\installer-ran";
    // A mark left by an earlier run would end the wait below at once.
    DeleteFileW(mark.c_str());
    if (!CopyFileW(module, installer.c_str(), FALSE))
        return fault("cannot copy the probe");
    const platform::InstallerLaunch launch = platform::launch_installer(utf8(installer));
    if (!launch.started)
        return fault("the installer did not start", launch.detail);
    // The launch does not wait for the child to finish, so the mark is polled for: 200 turns of 50
    // ms, about 10 seconds at most.
    for (int i = 0; i < 200 && GetFileAttributesW(mark.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
    if (GetFileAttributesW(mark.c_str()) == INVALID_FILE_ATTRIBUTES)
        return fault("the installer left no mark in its own folder");

    // A failed start must carry a non-zero code, since the caller has nothing else to tell the
    // causes apart.
    const platform::InstallerLaunch missing = platform::launch_installer(utf8(folder + L"\\missing.exe"));
    if (missing.started || missing.code == 0)
        return fault("a missing installer must fail with a code");
    std::printf("ok\n");
    return 0;
}
