// The Win32 side of the OS layer, run for real (under Wine on the build machines): application-data
// root, temporary folder, instance lock, default-browser lookup and process start, all below a user
// folder with a Korean name, as on many Korean PCs. Exit code 0 when every check holds.
//
//   platform_win_test.exe                 runs the checks
//   platform_win_test.exe lock PATH       (child) exits 0 when it got the lock on PATH, 1 when refused
//   platform_win_test.exe mark PATH       (child) creates the file PATH
#include "platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Counts failed checks in this process. A child has its own copy and reports through its exit code
// instead.
int failures = 0;

// Prints the result and carries on, so one run shows all failures. Flushing after each line keeps
// the output complete up to the point of a crash.
void check(bool ok, const char* what, const std::string& detail = std::string())
{
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what, detail.empty() ? "" : " : ", detail.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// The first call asks for the length, the second one fills the string. The size is passed
// explicitly, so no terminator is counted, and an empty input gives an empty result.
std::wstring widen(const std::string& s)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

// The way back, with the same two calls. For UTF-8 the last two arguments must be null, or Windows
// rejects the call.
std::string narrow(const std::wstring& w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// Creates each level in turn, because CreateDirectoryW makes just one. Starting at 3 skips the
// drive, so the path must begin like C:\. For C:\a\b it creates C:\a, then C:\a\b. A folder that
// exists already counts as made.
bool make_dirs(const std::wstring& path)
{
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') {
            const std::wstring part = path.substr(0, i);
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
        }
    }
    return true;
}

// Writes the bytes as given, without a conversion, and replaces a file that is already there.
bool write_file(const std::wstring& path, const char* text)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(h);
    return ok != 0;
}

// Asks Windows directly, so checks on files don't depend on the layer under test.
bool wide_file_exists(const std::wstring& path)
{
    const DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The buffer is far larger than MAX_PATH, since the folders here are nested deeply; it is then cut
// to the length returned.
std::wstring self_path()
{
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return buf;
}

// Runs this program again with args and returns its exit code, or -1 when it could not run.
int run_self(const std::wstring& args)
{
    // The path is quoted in case it contains spaces. The string must be writable, because
    // CreateProcessW may change it in place.
    std::wstring cmd = L"\"" + self_path() + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    // After a minute the wait gives up. The exit code then reads as still active, 259, which
    // matches neither 0 nor 1, so the check fails instead of hanging.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// Creates the key when it is missing. A null name sets the key's default value. The size is in
// bytes and includes the terminator, so two characters take (2 + 1) * 2 = 6.
bool set_registry_string(HKEY root, const std::wstring& subkey, const wchar_t* name, const std::wstring& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Windows keeps the user's choice of program for http links under this key.
const wchar_t* const kUserChoice =
    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";

// Sets the variable through the layer and reads it back in two ways, then uses the returned path
// to make and find a file.
void check_appdata(const std::wstring& profile)
{
    const std::wstring local = profile + L"\\AppData\\Local";
    check(make_dirs(local), "Korean LOCALAPPDATA made");
    check(platform::set_environment("LOCALAPPDATA", narrow(local)), "set_environment LOCALAPPDATA");
    // The C runtime keeps its own copy of the environment, which SetEnvironmentVariableW alone
    // doesn't update, so it is read separately. A missing value is null, which the next line tests
    // first.
    const wchar_t* crt = _wgetenv(L"LOCALAPPDATA");
    check(crt && local == crt, "the C runtime sees the Korean value");
    check(platform::local_appdata_root() == narrow(local), "local_appdata_root is LOCALAPPDATA in UTF-8",
          platform::local_appdata_root());

    // What the client makes below it: Tevano\logs\app.log, reached through the UTF-8 path it was given.
    const std::wstring logs = widen(platform::local_appdata_root()) + L"\\Tevano\\logs";
    check(make_dirs(logs), "Tevano\\logs made below it");
    check(write_file(logs + L"\\app.log", "2026-01-01 00:00:00 : [INFO] 테바노 시작\n"), "app.log written");
    check(platform::file_exists(narrow(logs) + "\\app.log"), "file_exists sees app.log");
    check(!platform::file_exists(narrow(logs)), "file_exists is false for a folder");
}

// Points the temporary folder at the Korean path, then tries the lock between two objects, between
// two processes, and after a release.
void check_temp_and_lock(const std::wstring& profile)
{
    const std::wstring temp = profile + L"\\AppData\\Local\\Temp";
    check(make_dirs(temp), "Korean temporary folder made");
    // The trailing separator is added on purpose; temp_dir has to return the path without it.
    SetEnvironmentVariableW(L"TMP", (temp + L"\\").c_str());
    SetEnvironmentVariableW(L"TEMP", (temp + L"\\").c_str());
    check(platform::temp_dir() == narrow(temp), "temp_dir follows TMP, without the trailing separator",
          platform::temp_dir());

    const std::string lock_path = platform::temp_dir() + "\\Mirovan_Tevano_UniqueKey_테스트.lock";
    const std::wstring lock_args = L"lock \"" + widen(lock_path) + L"\"";
    {
        // The inner block matters: leaving it destroys the first holder, and that is what releases
        // the lock for the checks below.
        platform::FileLock first(lock_path);
        std::string error;
        check(first.try_lock(&error) && first.locked(), "first holder gets the lock", error);
        check(wide_file_exists(widen(lock_path)), "lock file exists under its Korean name");
        platform::FileLock second(lock_path);
        check(!second.try_lock(&error) && !second.locked(), "a second holder in this process is refused", error);
        check(!error.empty(), "the refusal says why", error);
        // Exactly 1 is expected, since -1 would mean that the child never ran and would prove
        // nothing about the lock.
        check(run_self(lock_args) == 1, "a second process is refused");
    }
    check(run_self(lock_args) == 0, "a release frees the lock for another process");
    // The child has exited by now and given its lock back, so this process can take it again.
    platform::FileLock again(lock_path);
    std::string error;
    check(again.try_lock(&error), "a release frees the lock in this process", error);
    check(wide_file_exists(widen(lock_path)), "the lock file stays after release");
}

// Registers a copy of this program as the browser, looks it up, and starts it in the way a link
// does.
void check_default_browser(const std::wstring& profile)
{
    const std::wstring browser_dir = profile + L"\\브라우저";
    const std::wstring browser = browser_dir + L"\\웹브라우저.exe";
    check(make_dirs(browser_dir), "Korean browser folder made");
    check(CopyFileW(self_path().c_str(), browser.c_str(), FALSE) != 0, "browser stand-in copied");

    const std::wstring command = L"\"" + browser + L"\" -osint -url \"%1\"";
    // The lookup has two steps: UserChoice names a class, and that class's open command names the
    // program. Both are written here, with Korean in each.
    check(set_registry_string(HKEY_CURRENT_USER, kUserChoice, L"ProgId", L"TevanoTestURL.한글"), "UserChoice written");
    check(set_registry_string(HKEY_CLASSES_ROOT, L"TevanoTestURL.한글\\shell\\open\\command", nullptr, command),
          "open command written");
    std::string error;
    const std::string found = platform::default_browser_command(&error);
    // The command comes back whole, with its quotes and arguments, not just the program's path.
    check(found == narrow(command), "default_browser_command reads the registry in UTF-8", found + error);
    check(platform::file_exists(narrow(browser)), "file_exists sees the Korean browser path");

    // Starting it the way a clicked link does; the stand-in leaves a marker under a Korean name.
    const std::wstring marker = browser_dir + L"\\열림 표시.txt";
    error.clear();
    // The copy runs as a child in mark mode. The marker's name contains a space, so the argument
    // must also arrive in one piece.
    check(platform::start_detached(narrow(browser), {"mark", narrow(marker)}, &error), "start_detached", error);
    bool marked = false;
    // The start doesn't wait for the program, so the marker is polled for up to 400 * 50 ms, or 20
    // seconds.
    for (int i = 0; i < 400 && !marked; ++i) {
        marked = wide_file_exists(marker);
        if (!marked)
            Sleep(50);
    }
    check(marked, "the started program got its Korean argument");
    error.clear();
    check(!platform::start_detached(narrow(browser_dir + L"\\없는.exe"), {}, &error) && !error.empty(),
          "a missing program is reported", error);

    // Removes what was written above and at the same time sets up the next check, where no choice
    // exists.
    RegDeleteTreeW(HKEY_CURRENT_USER, kUserChoice);
    error.clear();
    check(platform::default_browser_command(&error).empty() && !error.empty(), "no UserChoice: empty, with a reason",
          error);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"TevanoTestURL.한글");
}

// The caller has made sure that argv[1] exists. Exit code 2 stands for a missing path or an
// unknown mode, so it can't be taken for a refused lock.
int child(int argc, wchar_t** argv)
{
    const std::string mode = narrow(argv[1]);
    if (argc < 3)
        return 2;
    if (mode == "lock") {
        // The lock ends with this function, so a child that got it leaves it free for the parent.
        platform::FileLock lock(narrow(argv[2]));
        std::string error;
        return lock.try_lock(&error) ? 0 : 1;
    }
    if (mode == "mark")
        return write_file(argv[2], "opened\n") ? 0 : 1;
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Comes before the checks; a child that went on would run them all again and start children of
    // its own.
    if (argc > 1)
        return child(argc, argv);

    wchar_t temp[MAX_PATH + 2];
    GetTempPathW(MAX_PATH + 2, temp);
    // Read before the checks change TMP. The process number gives each run a folder of its own.
    const std::wstring profile =
        std::wstring(temp) + L"tevano-win-test-" + std::to_wstring(GetCurrentProcessId()) + L"\\Users\\홍길동";

    check_appdata(profile);
    check_temp_and_lock(profile);
    check_default_browser(profile);
    std::string error;
    check(platform::load_common_controls(&error), "comctl32.dll loads", error);

    std::printf("%s: %d failed\n", failures ? "FAILED" : "passed", failures);
    // The exit code says whether anything failed, not how much; the count is in the line printed
    // above.
    return failures ? 1 : 0;
}
