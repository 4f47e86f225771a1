/*
 * Checks who else can reach the service's files and folders, and creates or replaces those files
 * with restricted access. Windows and POSIX each have their own version of the same functions.
 * Whole-file writes on both go through a temporary neighbour that is flushed, closed and then
 * moved over the real name, so a failed write leaves the old file in place. The checks return a
 * message for the caller to act on, while preparing the key folder on POSIX and writing a private
 * file throw.
 */
#include "private_files.hpp"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "messages.hpp"

#ifdef _WIN32
#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velk::serve {
namespace {

namespace fs = std::filesystem;

} // namespace

// Takes three octal digits from the top down: 0640 gives 6, 4 and 0, so "0640". Bits above 0777
// are dropped, so 01777 reads "0777".
std::string mode_text(unsigned mode)
{
    std::string text = "0";
    for (int shift = 6; shift >= 0; shift -= 3)
        text += static_cast<char>('0' + ((mode >> static_cast<unsigned>(shift)) & 7U));
    return text;
}

#ifdef _WIN32
namespace {

std::wstring wide(const std::string &utf8) { return fs::u8path(utf8).wstring(); }

// "D:P(A;;FA;;;<this account>)(A;;FA;;;BA)": full access for the account
// the service runs as and for Administrators, nothing inherited, no one
// else.
std::wstring owner_only_sddl()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw std::runtime_error(tools::tr("cannot read the service's account"));
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it only fills in the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    const BOOL read = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    // Closed before the result is checked, so that the throw below does not leak the token.
    CloseHandle(token);
    LPWSTR sid = nullptr;
    if (!read ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid))
        throw std::runtime_error(tools::tr("cannot read the service's account"));
    std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")(A;;FA;;;BA)";
    // ConvertSidToStringSidW allocates the string, and LocalFree is its matching release.
    LocalFree(sid);
    return sddl;
}

} // namespace

// The access lists of the folders under %ProgramData% and %LOCALAPPDATA%
// decide there; the key file gets its own list below.
std::optional<std::string> secret_file_problem(const std::string &, const char *)
{
    return std::nullopt;
}

std::optional<std::string> config_file_problem(const std::string &) { return std::nullopt; }

void prepare_private_folder(const std::string &file)
{
    // A failure to make the folder is not reported here; on POSIX the same function throws.
    const fs::path parent = fs::u8path(file).parent_path();
    std::error_code ignored;
    if (!parent.empty())
        fs::create_directories(parent, ignored);
}

int open_private_append(const std::string &path, unsigned)
{
    // The mode argument has no effect here. Binary mode keeps line ends as written instead of
    // turning them into CR LF.
    return _wopen(wide(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

namespace {

// `text` into a new `path`.new with these attributes, moved into place.
// A stale temporary file goes first; CREATE_NEW then never opens one (or
// a link) that someone put there in between.
bool write_through_new(const std::string &path, const std::string &text,
                       SECURITY_ATTRIBUTES *attributes)
{
    // The temporary file sits in the same folder as its target, so the move stays a rename within
    // one folder.
    const std::wstring temporary = wide(path + ".new");
    DeleteFileW(temporary.c_str());
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as a failure, and the flush is only tried once all bytes were taken.
    const BOOL ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size() && FlushFileBuffers(file);
    // The file was opened without sharing, so it has to be closed before it can be moved or
    // deleted.
    CloseHandle(file);
    if (!ok || !MoveFileExW(temporary.c_str(), wide(path).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

void write_private_file(const std::string &path, const std::string &text)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            owner_only_sddl().c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        throw std::runtime_error(tools::tr("cannot make the key file's access list"));
    // The access list is given at creation, so the file does not first exist with the folder's
    // inherited one. FALSE keeps the handle from child processes.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool written = write_through_new(path, text, &attributes);
    // Freed before the throw, so both outcomes release it.
    LocalFree(descriptor);
    if (!written)
        throw std::runtime_error(tools::trf("cannot write the key file '{0}'", {path}));
}

bool write_shared_file(const std::string &path, const std::string &text)
{
    return write_through_new(path, text, nullptr);
}

std::optional<std::string> shared_folder_problem(const std::string &, const char *)
{
    return std::nullopt;
}

#else

std::optional<std::string> secret_file_problem(const std::string &path, const char *what)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt; // opening it says what is wrong
    const unsigned mode = info.st_mode & 07777U;
    // Any group or other bit counts, not just reading: 0640 leaves 040 and is reported, 0600
    // leaves 0 and passes.
    if ((mode & 077U) == 0)
        return std::nullopt;
    return tools::trf("the {0} '{1}' may be read by other accounts (mode {2}): chmod 600 it",
                      {tools::tr(what), path, mode_text(mode)});
}

std::optional<std::string> config_file_problem(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    const unsigned mode = info.st_mode & 07777U;
    // Only writing by others matters here: 0664 passes, 0666 is reported.
    if ((mode & S_IWOTH) == 0)
        return std::nullopt;
    return tools::trf(
        "the configuration file may be changed by other accounts (mode {0}): chmod o-w it",
        {mode_text(mode)});
}

void prepare_private_folder(const std::string &file)
{
    fs::path parent = fs::u8path(file).parent_path();
    if (parent.empty())
        parent = ".";
    // Each missing folder made 0700, whatever the umask.
    std::vector<fs::path> missing;
    std::error_code ec;
    // Walks upwards, so the deepest folder comes first: with only /a present, /a/b/c gives /a/b/c,
    // then /a/b. A relative path ends at the empty parent.
    for (fs::path folder = parent; !folder.empty() && !fs::exists(folder, ec);
         folder = folder.parent_path()) {
        missing.push_back(folder);
        // The root is its own parent; without this the loop would not end.
        if (folder == folder.parent_path())
            break;
    }
    // Reversed, because a parent has to exist before its child. Only a folder made here gets its
    // mode set; one that appeared meanwhile keeps its own, and the check below judges the final
    // folder.
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->c_str(), kPrivateFolderMode) == 0)
            ::chmod(folder->c_str(), kPrivateFolderMode);
    }
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::runtime_error(
            tools::trf("cannot make the key folder '{0}'", {parent.u8string()}));
    const unsigned mode = info.st_mode & 07777U;
    // Reading by others is accepted, writing is not: 0755 passes, 0775 is refused.
    if ((mode & (S_IWGRP | S_IWOTH)) != 0)
        throw std::runtime_error(
            tools::trf("the key folder '{0}' may be written by other accounts (mode {1}): chmod "
                       "700 it",
                       {parent.u8string(), mode_text(mode)}));
}

// On success the caller owns the descriptor and has to close it.
int open_private_append(const std::string &path, unsigned mode)
{
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return fd;
    struct stat info {};
    // Asks the open descriptor rather than the path, so the answer is about the very file opened.
    // Devices, pipes and the like are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    const unsigned current = info.st_mode & 07777U;
    // Bits are only taken away, never added: with mode 0640, a file at 0644 becomes 0640 and one
    // at 0600 stays. A failed fchmod does not stop the open.
    if ((current & ~mode) != 0 && info.st_uid == ::geteuid())
        ::fchmod(fd, current & mode);
    return fd;
}

namespace {

// Tells write_private_file which step failed, so it can pick its message; write_shared_file only
// asks whether it was written.
enum class WriteResult { written, stale, create, write };

// `text` into a new `path`.new of this mode, renamed into place. Whatever
// is at the temporary name (left by a crash, or planted) goes first;
// O_EXCL and O_NOFOLLOW then refuse anything put there since.
WriteResult write_through_new(const std::string &path, const std::string &text, unsigned mode)
{
    const std::string temporary = path + ".new";
    // No old file is the usual case. unlink removes a link itself, not what it points to.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return WriteResult::stale;
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return WriteResult::create;
    // The mode from the start, so a secret is never readable by others,
    // not even for a moment; fchmod for a umask that took bits away.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    // write may take only part: if 60 of 100 bytes go out, the next round starts at 60 with 40
    // left. Empty text skips the loop and still makes a file.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // The call stands before `&& ok` here and in the next line, so that both run even after a
    // failure and the descriptor is closed. Syncing before the rename puts the contents on disk
    // before the name points to them.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // rename swaps the file in one step, so a reader finds either the old contents or the complete
    // new ones.
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return WriteResult::write;
    }
    return WriteResult::written;
}

} // namespace

void write_private_file(const std::string &path, const std::string &text)
{
    switch (write_through_new(path, text, kPrivateFileMode)) {
    case WriteResult::written:
        return;
    case WriteResult::stale:
        throw std::runtime_error(tools::trf("cannot remove the old '{0}.new'", {path}));
    case WriteResult::create:
        throw std::runtime_error(tools::trf("cannot create the key file '{0}'", {path}));
    case WriteResult::write:
        break;
    }
    throw std::runtime_error(tools::trf("cannot write the key file '{0}'", {path}));
}

bool write_shared_file(const std::string &path, const std::string &text)
{
    return write_through_new(path, text, kSharedFileMode) == WriteResult::written;
}

std::optional<std::string> shared_folder_problem(const std::string &file, const char *what)
{
    fs::path folder = fs::u8path(file).parent_path();
    // A bare file name has no parent part and means the current folder.
    if (folder.empty())
        folder = ".";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    const unsigned mode = info.st_mode & 07777U;
    // The sticky bit makes no difference: a folder at 01777 is reported too, shown as 0777.
    if ((mode & (S_IWGRP | S_IWOTH)) == 0)
        return std::nullopt;
    return tools::trf("the folder '{0}' of {1} may be written by other accounts (mode {2}), who "
                      "could put a link where the service writes: chmod go-w it, or choose a "
                      "folder of the service's own",
                      {folder.u8string(), what, mode_text(mode)});
}

#endif

} // namespace velk::serve
