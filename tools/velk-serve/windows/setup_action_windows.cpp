// velk-serve-setup-action.dll: the installer's deferred actions that take
// its properties. A deferred action sees the properties only through
// CustomActionData, which the installer formats from them; this passes
// them on to velk-serve-setup.exe on its standard input, so that no value
// ever stands on a command line where a quote in it could make it an
// option of its own.
//
// CustomActionData (set by the action's immediate twin in the package):
// the helper's path on the first line, then one NAME=VALUE line per
// property; velk-serve-setup --installer-properties checks every line and
// value, and says what it did or refused in setup.log.

#include <windows.h>
// windows.h first: msi.h needs its types.
#include <msi.h>
#include <msiquery.h>

#include <string>

namespace {

std::wstring custom_action_data(MSIHANDLE install)
{
    wchar_t probe[1] = L"";
    DWORD size = 0;
    const UINT asked = MsiGetPropertyW(install, L"CustomActionData", probe, &size);
    if (asked != ERROR_MORE_DATA && asked != ERROR_SUCCESS)
        return {};
    std::wstring data(static_cast<std::size_t>(size) + 1, L'\0');
    size = static_cast<DWORD>(data.size());
    if (MsiGetPropertyW(install, L"CustomActionData", data.data(), &size) != ERROR_SUCCESS)
        return {};
    data.resize(size);
    return data;
}

std::string utf8_of(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// velk-serve-setup.exe --installer-properties with `input` on its standard
// input; its exit status, or -1 when it could not be run.
long run_helper(const std::wstring &program, const std::string &input)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0))
        return -1;
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    std::wstring commandLine = L"\"" + program + L"\" --installer-properties";
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(readEnd);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!started) {
        CloseHandle(writeEnd);
        return -1;
    }
    DWORD written = 0;
    WriteFile(writeEnd, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(writeEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(status);
}

} // namespace

// The entry of the actions ConfigureVelkServe and BrowserPolicyVelkServe.
extern "C" __declspec(dllexport) UINT __stdcall RunSetup(MSIHANDLE install)
{
    const std::wstring data = custom_action_data(install);
    const std::size_t newline = data.find(L'\n');
    if (newline == std::wstring::npos)
        return ERROR_INSTALL_FAILURE;
    const std::string properties = utf8_of(data.substr(newline + 1)) + "\n";
    return run_helper(data.substr(0, newline), properties) == 0 ? ERROR_SUCCESS
                                                                : ERROR_INSTALL_FAILURE;
}
