#include "audit_log.hpp"

#include <filesystem>
#include <stdexcept>

#include "card_json.hpp"
#include "service_log.hpp"

namespace velk::serve {

AuditLog::AuditLog(const std::string &path)
{
#ifdef _WIN32
    // The path is UTF-8; binary: one line feed per line, as on Linux.
    file_ = _wfopen(std::filesystem::u8path(path).wstring().c_str(), L"ab");
#else
    file_ = std::fopen(path.c_str(), "ae");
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
