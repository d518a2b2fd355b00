/*
 * Implements the platform layer with Win32 calls, all in their wide form: UTF-8 is widened on the
 * way in and narrowed on the way out. The browser command is read from the registry in two steps,
 * first the ProgId and then that class's open command. open_url does not use it but hands the
 * address to the shell. System failures are turned into text by set_error, which has to get the
 * error code before another call replaces it.
 */
#include "platform.h"

#include "win_util.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>

namespace platform {
namespace {

void set_error(std::string* error, DWORD code)
{
    if (error)
        *error = win::error_text(code);
}

std::wstring env(const wchar_t* name)
{
    // The first call returns the size with the terminating null, the second the length without it:
    // for "abc" n is 4 and got is 3, so the resize cuts the spare character.
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0)
        return {};
    std::wstring v(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, &v[0], n);
    v.resize(got);
    return v;
}

bool read_registry_string(HKEY root, const std::wstring& subkey, const wchar_t* value, std::wstring* out,
                          std::string* error)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        set_error(error, static_cast<DWORD>(rc));
        return false;
    }
    DWORD type = 0;
    DWORD size = 0;
    rc = RegQueryValueExW(key, value, nullptr, &type, nullptr, &size);
    // Only text types are accepted; the bytes of another type would be misread as characters.
    if (rc == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
        rc = ERROR_INVALID_DATA;
    std::wstring data;
    if (rc == ERROR_SUCCESS) {
        // size counts bytes, so 10 bytes are 5 characters; one more is allotted, which also keeps
        // &data[0] valid for an empty value.
        data.resize(size / sizeof(wchar_t) + 1);
        rc = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        set_error(error, static_cast<DWORD>(rc));
        return false;
    }
    data.resize(size / sizeof(wchar_t));
    // Registry text may be stored with or without terminating nulls, so the ones present are
    // removed here.
    while (!data.empty() && data.back() == L'\0')
        data.pop_back();
    *out = data;
    return true;
}

// Quotes one argument the way CommandLineToArgvW reads it back.
std::wstring quote_argument(const std::wstring& arg)
{
    // An empty argument has to be quoted, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote. One backslash and a quote become 1 * 2 + 1
        // = 3 backslashes and the quote, while the backslash in a\b stays single.
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

} // namespace

std::string local_appdata_root()
{
    const std::wstring dir = env(L"LOCALAPPDATA");
    if (!dir.empty())
        return win::narrow(dir);
    PWSTR path = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)))
        result = win::narrow(path);
    // The buffer has to be freed whether or not the call succeeded; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return result;
}

std::string temp_dir()
{
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
    std::wstring dir(buf, n);
    while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/'))
        dir.pop_back();
    return win::narrow(dir);
}

FileLock::FileLock(std::string path) : path_(std::move(path)) {}

FileLock::~FileLock()
{
    // -1 is INVALID_HANDLE_VALUE and means the file was never opened. Closing the handle releases
    // the lock with it.
    if (native_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(native_));
}

bool FileLock::try_lock(std::string* error)
{
    if (native_ == -1) {
        // Sharing lets another process open the file as well, so rivals are told apart by the lock
        // below and not by a failed open.
        HANDLE h = CreateFileW(win::widen(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            set_error(error, GetLastError());
            return false;
        }
        native_ = reinterpret_cast<std::intptr_t>(h);
    }
    // The zeroed offset in ov and the length of 1 select the first byte.
    OVERLAPPED ov{};
    if (!LockFileEx(reinterpret_cast<HANDLE>(native_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &ov)) {
        set_error(error, GetLastError());
        return false;
    }
    locked_ = true;
    return true;
}

bool load_common_controls(std::string* error)
{
    // The module handle is not kept, so the library stays loaded until the process ends.
    if (LoadLibraryW(L"comctl32.dll"))
        return true;
    set_error(error, GetLastError());
    return false;
}

std::string default_browser_command(std::string* error)
{
    std::wstring prog_id;
    if (!read_registry_string(HKEY_CURRENT_USER,
                              L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice",
                              L"ProgId", &prog_id, error))
        return {};
    std::wstring command;
    // A null value name reads the key's default value, where the command is stored.
    if (!read_registry_string(HKEY_CLASSES_ROOT, prog_id + L"\\shell\\open\\command", nullptr, &command, error))
        return {};
    return win::narrow(command);
}

bool start_detached(const std::string& program, const std::vector<std::string>& args, std::string* error)
{
    const std::wstring exe = win::widen(program);
    // argv[0] is the quoted program itself. The line is built in a writable string because
    // CreateProcessW may modify the buffer it gets.
    std::wstring cmd = quote_argument(exe);
    for (const auto& a : args)
        cmd += L" " + quote_argument(win::widen(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &si, &pi)) {
        set_error(error, GetLastError());
        return false;
    }
    // Both handles belong to this process and would leak; closing them leaves the new process
    // running.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool open_url(const std::string& url, std::string* error)
{
    const auto rc = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", win::widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success by a value above 32, not by a real instance handle.
    if (rc > 32)
        return true;
    set_error(error, GetLastError());
    return false;
}

bool file_exists(const std::string& path)
{
    const DWORD attr = GetFileAttributesW(win::widen(path).c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool set_environment(const std::string& name, const std::string& value)
{
    // The wide call: the narrow one would pass the value through the ANSI code page.
    return _wputenv_s(win::widen(name).c_str(), win::widen(value).c_str()) == 0;
}

} // namespace platform
