// The HTTP side of velk-serve: accepts connections on the loopback address
// and turns requests into replies, refusing whatever crosses the security
// boundary before the reader is touched.
#ifndef VELK_SERVE_HTTP_SERVICE_HPP
#define VELK_SERVE_HTTP_SERVICE_HPP

#include <cstdint>
#include <memory>

#include "audit_log.hpp"
#include "card_reader.hpp"
#include "receipt.hpp"
#include "serve_options.hpp"

namespace velk::serve {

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

    // Serves until SIGINT or SIGTERM.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velk::serve

#endif
