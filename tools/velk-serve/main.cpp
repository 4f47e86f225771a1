// velk-serve: lets the web pages of this computer read the card on the
// card reader over HTTP, on loopback only.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "audit_log.hpp"
#include "card_reader.hpp"
#include "http_service.hpp"
#include "receipt.hpp"
#include "serve_options.hpp"
#include "tool_support.hpp"

namespace {

using namespace velk::serve;

std::string url_of(const ListenAddress &listen, std::uint16_t port)
{
    const std::string host = listen.host == "::1" ? "[::1]" : listen.host;
    return "http://" + host + ":" + std::to_string(port);
}

int run(int argc, char **argv)
{
    const std::optional<Options> parsed = parse_options(argc, argv);
    if (!parsed)
        return 0; // --help
    const Options &options = *parsed;
    if (options.newKey || options.printPublicKey) {
        try {
            const ReceiptKey key = options.newKey ? ReceiptKey::create(options.keyFile)
                                                  : ReceiptKey::load_or_create(options.keyFile);
            std::cout << key.public_jwk().dump() << '\n' << std::flush;
        } catch (const std::runtime_error &error) {
            throw velk::tools::UsageError(error.what());
        }
        return 0;
    }
    // The receipts' key, made on the first start. Without it the service
    // still reads, and refuses only the reads that ask for a receipt.
    std::optional<ReceiptKey> key;
    try {
        key = ReceiptKey::load_or_create(options.keyFile);
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "velk-serve: no read receipts: %s\n", error.what());
    }
    std::optional<AuditLog> audit;
    if (options.auditLog) {
        try {
            audit.emplace(*options.auditLog);
        } catch (const std::runtime_error &error) {
            throw velk::tools::UsageError(error.what());
        }
    }
    CardReader reader(options.readerPort);
    // Listening before the reader is touched.
    HttpService service(options, reader, key ? &*key : nullptr, audit ? &*audit : nullptr);
    const std::int32_t opened = reader.start();
    if (opened != VELK_OK)
        std::fprintf(stderr,
                     "velk-serve: opening reader port %d failed: status %d (%s); tried again on "
                     "the next request\n",
                     options.readerPort, opened, velk::tools::status_meaning(opened));
    std::cout << "velk-serve: listening on " << url_of(options.listen, service.port()) << '\n'
              << std::flush;
    service.run();
    reader.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return velk::tools::run_tool("velk-serve", [&] { return run(argc, argv); });
}
