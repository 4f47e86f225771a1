// The HTTP side of velk-serve: accepts connections on the loopback address
// and turns requests into replies, refusing whatever crosses the security
// boundary before the reader is touched.
#ifndef VELK_SERVE_HTTP_SERVICE_HPP
#define VELK_SERVE_HTTP_SERVICE_HPP

#include <cstdint>
#include <memory>
#include <optional>

#include "audit_log.hpp"
#include "card_reader.hpp"
#include "receipt.hpp"
#include "serve_options.hpp"

namespace velk::serve {

// The receipts' key and the audit log the options name. Without the key
// the service still reads and refuses only the reads that ask for a
// receipt (the log says why); an audit log that cannot be opened is a
// tools::UsageError.
struct Trust {
    std::optional<ReceiptKey> key;
    std::unique_ptr<AuditLog> audit;
};
Trust open_trust(const Options &options);

class HttpService {
public:
    // Listens at once; throws std::system_error when it cannot. Without
    // `key` a read asking for a receipt is refused; without `audit` no
    // read is recorded.
    HttpService(const Options &options, CardReader &reader, const ReceiptKey *key, AuditLog *audit);
    HttpService(const HttpService &) = delete;
    HttpService &operator=(const HttpService &) = delete;
    ~HttpService();

    std::uint16_t port() const;

    // Serves until SIGINT or SIGTERM, or until stop().
    void run();

    // Ends run() soon after; safe to call from any thread, before run()
    // too (run() then returns at once).
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velk::serve

#endif
