// A card read through velk-serve, POST /v1/read over loopback with the
// photo as PNG, beside VELK_ReadIDCard alone in this process: what the
// service adds to the read it makes.

#include <benchmark/benchmark.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "VelkDecompose.h"
#include "bench_main.hpp"
#include "moxsim.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::int32_t kPort = MOXSIM_DEFAULT_PORT;

CardRecord gRecord;
std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE> gBitmap{};

struct RunningService {
    pid_t pid = -1;
    std::uint16_t port = 0;
};
std::optional<RunningService> gService;
std::string gKeyFolder;

// Starts velk-serve on a free loopback port and reads the port from its
// first line.
std::optional<RunningService> start_service()
{
    // A cross build runs its programs through the emulator named in
    // VELK_EMULATOR, and so the service too.
    std::vector<std::string> words;
    std::istringstream emulator(
        std::getenv("VELK_EMULATOR") != nullptr ? std::getenv("VELK_EMULATOR") : "");
    for (std::string word; emulator >> word;)
        words.push_back(word);
    // The receipts' key in a folder of the run's own.
    char keyFolder[] = "/tmp/velk-bench-key-XXXXXX";
    if (mkdtemp(keyFolder) == nullptr)
        return std::nullopt;
    gKeyFolder = keyFolder;
    words.insert(words.end(), {VELK_SERVE_PATH, "--listen", "127.0.0.1:0", "--key-file",
                               gKeyFolder + "/receipt-key.jwk"});
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY); // the log of every read
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    FILE *lines = fdopen(out[0], "r");
    char line[256] = {};
    const bool started = lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr;
    if (lines != nullptr)
        std::fclose(lines);
    unsigned port = 0;
    if (!started || std::sscanf(line, "velk-serve: listening on http://127.0.0.1:%u", &port) != 1) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    return RunningService{pid, static_cast<std::uint16_t>(port)};
}

void stop_service()
{
    if (!gService)
        return;
    kill(gService->pid, SIGTERM);
    waitpid(gService->pid, nullptr, 0);
    gService.reset();
    unlink((gKeyFolder + "/receipt-key.jwk").c_str());
    rmdir(gKeyFolder.c_str());
}

void library_read(benchmark::State &state)
{
    moxsim_reset();
    std::int32_t bmpLen = 0;
    if (VELK_OpenPort(kPort, 0) != VELK_OK || VELK_FindIDCard(kPort) != VELK_OK) {
        state.SkipWithError("the simulated card cannot be selected");
        return;
    }
    for (auto _ : state) {
        StatusCode status =
            VELK_ReadIDCard(kPort, &gRecord, gBitmap.data(), &bmpLen, nullptr, nullptr, 0);
        if (status != VELK_OK) {
            state.SkipWithError("the simulated card cannot be read");
            break;
        }
        benchmark::ClobberMemory();
    }
    VELK_ClosePort(kPort, 0);
}

// One request over one kept-alive connection, as a page's fetch makes it.
void service_request(benchmark::State &state, http::verb method, const char *target,
                     const char *body)
{
    if (!gService) {
        state.SkipWithError("velk-serve did not start");
        return;
    }
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), gService->port));
    const std::string host = "127.0.0.1:" + std::to_string(gService->port);
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, host);
    if (body != nullptr) {
        request.set(http::field::content_type, "application/json");
        request.body() = body;
    }
    request.prepare_payload();
    beast::flat_buffer buffer;
    buffer.reserve(128 * 1024); // an answer with a photo in one piece, as a browser would
    for (auto _ : state) {
        http::write(stream, request);
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        if (response.result() != http::status::ok) {
            state.SkipWithError("velk-serve did not answer 200");
            break;
        }
        benchmark::DoNotOptimize(response.body().data());
    }
}

} // namespace

int main(int argc, char **argv)
{
    gService = start_service();
    // The library's read is the floor: the service makes the same read and
    // adds finding the card, HTTP, JSON and the PNG.
    benchmark::RegisterBenchmark("serve/floor:VELK_ReadIDCard", library_read);
    benchmark::RegisterBenchmark("serve/POST /v1/read, PNG photo", service_request,
                                 http::verb::post, "/v1/read", R"({"wait_ms": 0, "photo": "png"})");
    // Where the time goes: an answer that touches no reader, and the read
    // without its photo.
    benchmark::RegisterBenchmark("serve/part:GET /v1/health", service_request, http::verb::get,
                                 "/v1/health", nullptr);
    benchmark::RegisterBenchmark("serve/part:POST /v1/read, no photo", service_request,
                                 http::verb::post, "/v1/read",
                                 R"({"wait_ms": 0, "photo": "none"})");
#ifdef VELK_SERVE_RECEIPTS
    // A signed receipt against the same read without one: what signing
    // (and, with the photo, its SHA-256) adds.
    benchmark::RegisterBenchmark("receipt/floor:POST /v1/read, no photo, no nonce", service_request,
                                 http::verb::post, "/v1/read",
                                 R"({"wait_ms": 0, "photo": "none"})");
    benchmark::RegisterBenchmark("receipt/POST /v1/read, no photo, nonce", service_request,
                                 http::verb::post, "/v1/read",
                                 R"({"wait_ms": 0, "photo": "none", "nonce": "bench-nonce-0123"})");
    benchmark::RegisterBenchmark("receipt-png/floor:POST /v1/read, PNG photo, no nonce",
                                 service_request, http::verb::post, "/v1/read",
                                 R"({"wait_ms": 0, "photo": "png"})");
    benchmark::RegisterBenchmark("receipt-png/POST /v1/read, PNG photo, nonce", service_request,
                                 http::verb::post, "/v1/read",
                                 R"({"wait_ms": 0, "photo": "png", "nonce": "bench-nonce-0123"})");
#endif
    const int result = velk::bench::run_benchmarks(argc, argv);
    stop_service();
    return result;
}
