#include "audit_log.hpp"

#include <filesystem>
#include <stdexcept>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "tool_json.hpp"
#include "private_files.hpp"
#include "service_log.hpp"

namespace velk::serve {

AuditLog::AuditLog(const std::string &path)
{
#ifdef _WIN32
    // The path is UTF-8; binary: one line feed per line, as on Linux.
    file_ = _wfopen(std::filesystem::u8path(path).wstring().c_str(), L"ab");
#else
    // Mode 0600 whatever the umask, and never through a link in its
    // place: a record that others could write could be forged.
    const int fd = open_private_append(path, kPrivateFileMode);
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "a");
    if (file_ == nullptr && fd >= 0)
        ::close(fd);
#endif
    if (file_ == nullptr)
        throw std::runtime_error("cannot open the audit log '" + path + "' for appending");
}

AuditLog::~AuditLog() { std::fclose(file_); }

void AuditLog::record(const AuditEntry &entry)
{
    const tools::Json line{
        {"time", utc_now()},
        {"origin", entry.origin ? tools::Json(*entry.origin) : tools::Json(nullptr)},
        {"items", entry.items},
        {"masked", entry.masked},
        {"receipt_kid", entry.receiptKid ? tools::Json(*entry.receiptKid) : tools::Json(nullptr)},
        {"http_status", entry.httpStatus},
        {"outcome", entry.outcome},
    };
    const std::string text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

} // namespace velk::serve
