/*
 * Counts the accounts that belong to people, with one implementation for Windows and one for other
 * systems, chosen at compile time. The first walks the registry's list of profiles and goes by the
 * form of the identifier; the second learns the range of user IDs, then tests each line of the
 * account file against it and its shell. A list that cannot be opened gives 0, not an error.
 */
#include "user_accounts.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#else
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#endif

namespace velk::doctor {

#ifdef _WIN32

std::size_t user_accounts()
{
    HKEY profiles = nullptr;
    // KEY_WOW64_64KEY makes a 32-bit build read the 64-bit view of the registry too.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                      KEY_READ | KEY_WOW64_64KEY, &profiles) != ERROR_SUCCESS)
        return 0;
    std::size_t count = 0;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Reset in each round: the call takes the room in characters and overwrites it with the
        // name's length.
        DWORD size = static_cast<DWORD>(sizeof name / sizeof name[0]);
        if (RegEnumKeyExW(profiles, index, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // People's accounts, local or of a domain; not the system's own.
        if (std::wcsncmp(name, L"S-1-5-21-", 9) == 0)
            ++count;
    }
    RegCloseKey(profiles);
    return count;
}

#else

namespace {

// UID_MIN and UID_MAX of /etc/login.defs, as useradd takes them.
void login_uid_range(unsigned long &lowest, unsigned long &highest)
{
    // Without this file the caller's values stay as they are.
    std::ifstream defs("/etc/login.defs");
    for (std::string line; std::getline(defs, line);) {
        std::istringstream words(line);
        std::string key;
        unsigned long value = 0;
        // Skips blank lines, comments and settings whose value is no number.
        if (!(words >> key >> value))
            continue;
        if (key == "UID_MIN")
            lowest = value;
        else if (key == "UID_MAX")
            highest = value;
    }
}

bool is_login_shell(const std::string &shell)
{
    return !shell.empty() && shell.find("nologin") == std::string::npos && shell != "/bin/false" &&
           shell != "/usr/bin/false";
}

} // namespace

std::size_t user_accounts()
{
    unsigned long lowest = 1000;
    unsigned long highest = 60000;
    login_uid_range(lowest, highest);
    const char *file = std::getenv("VELK_DOCTOR_PASSWD");
    std::ifstream accounts(file != nullptr && *file != '\0' ? file : "/etc/passwd");
    std::size_t count = 0;
    for (std::string line; std::getline(accounts, line);) {
        // name:password:uid:gid:gecos:home:shell
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ':');)
            fields.push_back(field);
        // A line ending in ":" has no seventh field here, because getline yields nothing after the
        // last separator. The digit test keeps stoul from throwing on text.
        if (fields.size() < 7 || fields[2].empty() ||
            fields[2].find_first_not_of("0123456789") != std::string::npos)
            continue;
        const unsigned long uid = std::stoul(fields[2]);
        // Both ends belong to the range: with the defaults 1000 counts and 65534 does not.
        if (uid >= lowest && uid <= highest && is_login_shell(fields[6]))
            ++count;
    }
    return count;
}

#endif

} // namespace velk::doctor
