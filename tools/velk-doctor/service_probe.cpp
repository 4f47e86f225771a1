#include "service_probe.hpp"

#include <chrono>
#include <cstdint>
#include <exception>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "messages.hpp"
#include "service_settings.hpp"

namespace velk::doctor {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Long enough for a busy service, short enough for someone on the phone.
constexpr std::chrono::seconds kTimeout{5};

using tools::tr;
using tools::trf;

const char *start_advice()
{
#ifdef _WIN32
    return tr("start the service: sc start VelkServe (as an administrator), or install the "
              "package again; its log under %ProgramData%\\VelkDecompose\\ says why it stopped");
#else
    return tr("start the service: sudo systemctl start velk-serve (systemctl enable velk-serve "
              "starts it at boot); journalctl -u velk-serve says why it stopped");
#endif
}

struct Answer {
    beast::error_code error;
    http::response<http::string_body> response;
};

Answer get_health(const ServiceAddress &address)
{
    net::io_context io;
    beast::tcp_stream stream(io);
    Answer answer;
    beast::flat_buffer buffer;
    http::request<http::empty_body> request{http::verb::get, "/v1/health", 11};
    request.set(http::field::host, address.host_header());
    request.set(http::field::user_agent, "velk-doctor");
    if (address.token)
        request.set(http::field::authorization, "Bearer " + *address.token);

    beast::error_code parsed;
    const tcp::endpoint endpoint(net::ip::make_address(address.host, parsed), address.port);
    if (parsed) {
        answer.error = parsed;
        return answer;
    }
    // One deadline for connecting, asking and the answer together.
    stream.expires_after(kTimeout);
    stream.async_connect(endpoint, [&](beast::error_code connected) {
        if (connected) {
            answer.error = connected;
            return;
        }
        http::async_write(stream, request, [&](beast::error_code written, std::size_t) {
            if (written) {
                answer.error = written;
                return;
            }
            http::async_read(stream, buffer, answer.response,
                             [&](beast::error_code read, std::size_t) { answer.error = read; });
        });
    });
    io.run();
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return answer;
}

} // namespace

ServiceProbe probe_service(const std::optional<std::string> &configFile)
{
    ServiceProbe probe;
    const SettingsLookup settings = service_address(configFile);
    probe.configFile = settings.file;
    if (!settings.address) {
        probe.problem = settings.problem;
        // The token file is readable by the service's account and the
        // administrators only.
        // (the service's own message, in its language, up to the file's name).
        const std::string unreadable = tr("cannot read the token file '{0}'");
        probe.advice =
            settings.problem.find(unreadable.substr(0, unreadable.find("{0}"))) != std::string::npos
                ? tr("run velk-doctor as an administrator, who may read the token "
                     "file, or correct token_file in the configuration")
                : tr("correct the configuration file: velk-serve --check-config FILE "
                     "says what is wrong in it");
        return probe;
    }
    const ServiceAddress &address = *settings.address;
    probe.url = "http://" + address.host_header();
    probe.token = address.token.has_value();

    const Answer answer = get_health(address);
    if (answer.error) {
        probe.problem = trf("nothing answers on {0}: {1}", {probe.url, answer.error.message()});
        probe.advice = start_advice();
        return probe;
    }
    const unsigned status = answer.response.result_int();
    if (status == 401 || status == 403) {
        probe.problem = trf("velk-serve on {0} refused the request (HTTP {1})",
                            {probe.url, std::to_string(status)});
        probe.advice = address.token
                           ? tr("the token in the configuration's token file is not the "
                                "service's: restart the service after changing it")
                           : tr("the service wants a token: run velk-doctor as a user who may "
                                "read the token file of the configuration");
        return probe;
    }
    const nlohmann::json body = nlohmann::json::parse(answer.response.body(), nullptr, false);
    if (status != 200 || !body.is_object() || body.value("service", "") != "velk-serve" ||
        !body.contains("version") || !body["version"].is_string()) {
        probe.problem = trf("something other than velk-serve answers on {0} (HTTP {1})",
                            {probe.url, std::to_string(status)});
        probe.advice = tr("another program uses velk-serve's port: stop it, or give velk-serve "
                          "another port in its configuration (listen)");
        return probe;
    }
    probe.version = body["version"].get<std::string>();
    probe.status = body.value("status", "");
    if (body.contains("reason") && body["reason"].is_string())
        probe.reason = body["reason"].get<std::string>();
    return probe;
}

} // namespace velk::doctor
