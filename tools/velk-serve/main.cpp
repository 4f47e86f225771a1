// velk-serve: lets the web pages of this computer read the card on the
// card reader over HTTP, on loopback only.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "audit_log.hpp"
#include "card_core.hpp"
#include "card_reader.hpp"
#include "http_service.hpp"
#include "messages.hpp"
#include "reader_events.hpp"
#include "reader_library.hpp"
#include "receipt.hpp"
#include "serve_config.hpp"
#include "serve_options.hpp"
#include "service_events.hpp"
#include "service_log.hpp"
#include "tool_support.hpp"
#ifdef _WIN32
#include "service_windows.hpp"
#endif

namespace {

using namespace velk::serve;

std::string url_of(const ListenAddress &listen, std::uint16_t port)
{
    const std::string host = listen.host == "::1" ? "[::1]" : listen.host;
    return "http://" + host + ":" + std::to_string(port);
}

// --check-config judges a file without starting anything: nothing refused.
bool checking_config(int argc, char **argv)
{
    for (int index = 1; index < argc; ++index)
        if (std::string_view(argv[index]).rfind("--check-config", 0) == 0)
            return true;
    return false;
}

std::optional<Options> options_of(int argc, char **argv)
{
    try {
        return parse_options(argc, argv);
    } catch (const ConfigError &error) {
        if (!checking_config(argc, argv))
            report_event(ServiceEvent::configurationRefused, error.what());
        throw;
    }
}

int run(int argc, char **argv)
{
    const std::optional<Options> parsed = options_of(argc, argv);
    if (!parsed)
        return 0; // --help
    const Options &options = *parsed;
    if (!options.logFile.empty())
        log_to_file(options.logFile);
    if (options.newKey || options.printPublicKey) {
        try {
            // The key the service signs with, never a new one: a key made
            // here, in the wrong account's folder, would verify nothing.
            const ReceiptKey key = options.newKey ? ReceiptKey::create(options.keyFile)
                                                  : ReceiptKey::load(options.keyFile);
            std::cout << key.public_jwk().dump() << '\n' << std::flush;
        } catch (const std::runtime_error &error) {
            throw velk::tools::UsageError(error.what());
        }
        return 0;
    }
    // The receipts' key, made on the first start.
    Trust trust = open_trust(options);
    // The library is loaded when the reader starts: the log then says
    // what is missing, or that the reader is the simulated one; a missing
    // library is looked for again on each request.
    const ReaderEventSink events = service_reader_events();
    ReaderLibrary library(events);
    CardReader reader(options.readerPort, library, events);
    // Listening before the reader is touched.
    HttpService service(options, reader, trust.key ? &*trust.key : nullptr, trust.audit.get());
    const std::int32_t opened = reader.start();
    // The search says itself what it found.
    if (opened != VELK_OK && options.readerPort != kReaderPortAuto)
        log_event(velk::tools::trf(
            "opening reader port {0} failed: {1}; tried again on the next "
            "request",
            {std::to_string(options.readerPort), velk::tools::status_phrase(opened)}));
    if (options.today)
        log_event(velk::tools::trf("the card checks take {0} as today (--today), not this "
                                   "computer's date",
                                   {velk::tools::day_text(*options.today)}));
    // A console shows standard output already; a log file is read alone.
    const bool logFile = !options.logFile.empty();
    const std::string url = url_of(options.listen, service.port());
    if (logFile)
        log_event(velk::tools::trf("listening on {0}", {url}));
    // Tests and scripts read the address from this line: its words stay.
    std::cout << "velk-serve: listening on " << url << '\n' << std::flush;
    report_event(ServiceEvent::started, velk::tools::trf("listening on {0}", {url}));
    service.run();
    reader.stop();
    report_event(ServiceEvent::stopped, velk::tools::trf("was listening on {0}", {url}));
    if (logFile)
        log_event(velk::tools::tr("stopped"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    if (velk::serve::is_service_command_line(argc, argv))
        return velk::serve::run_service(argc, argv);
#endif
    return velk::tools::run_tool("velk-serve", [&] { return run(argc, argv); });
}
