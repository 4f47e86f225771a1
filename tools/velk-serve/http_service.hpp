// The HTTP side of velk-serve: accepts connections on the loopback address
// and turns requests into replies, refusing whatever crosses the security
// boundary before the reader is touched.
#ifndef VELK_SERVE_HTTP_SERVICE_HPP
#define VELK_SERVE_HTTP_SERVICE_HPP

#include <cstdint>
#include <memory>

#include "card_reader.hpp"
#include "serve_options.hpp"

namespace velk::serve {

class HttpService {
public:
    // Listens at once; throws std::system_error when it cannot.
    HttpService(const Options &options, CardReader &reader);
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
