// velk-serve: lets the web pages of this computer read the card on the
// card reader over HTTP, on loopback only.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "card_reader.hpp"
#include "http_service.hpp"
#include "serve_options.hpp"
#include "tool_support.hpp"
#ifdef _WIN32
#include "windows_service.hpp"
#endif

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
    CardReader reader(options.readerPort);
    HttpService service(options, reader); // listening before the reader is touched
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
#ifdef _WIN32
    if (velk::serve::is_service_command_line(argc, argv))
        return velk::serve::run_service(argc, argv);
#endif
    return velk::tools::run_tool("velk-serve", [&] { return run(argc, argv); });
}
