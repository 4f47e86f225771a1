#include "service_log.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "private_files.hpp"
#include "tool_support.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velk::serve {
namespace {

namespace fs = std::filesystem;

void close_descriptor(int fd)
{
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
}

// The sink behind log_event: the reader's thread and the network's both
// write, so it is behind a lock; the one process-wide log of the service.
struct Sink {
    std::mutex lock;
    std::ofstream file; // not open: standard error
    fs::path path;
    std::uintmax_t size = 0;
    std::uintmax_t limit = kLogFileLimit;
};

Sink &sink()
{
    static Sink instance;
    return instance;
}

bool open_file(Sink &out, std::ios::openmode mode)
{
    out.file.close();
    out.file.clear();
    // Made with its mode first, whatever the umask; the stream then opens
    // the file that is there.
    const int fd = open_private_append(out.path.u8string(), kLogFileMode);
    if (fd < 0)
        return false;
    close_descriptor(fd);
    out.file.open(out.path, std::ios::binary | mode);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(out.path, ec);
    out.size = ec ? 0 : size;
    return out.file.is_open();
}

// The file as FILE.1 and a new FILE; when that fails, the log goes on in
// the file it has rather than being lost.
void rotate(Sink &out)
{
    out.file.close();
    fs::path older = out.path;
    older += ".1";
    std::error_code ec;
    fs::remove(older, ec);
    fs::rename(out.path, older, ec);
    if (!open_file(out, ec ? std::ios::app : std::ios::trunc))
        open_file(out, std::ios::app);
}

} // namespace

std::string utc_now()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

void log_to_file(const std::string &path, std::uintmax_t limit)
{
    Sink &out = sink();
    const std::lock_guard<std::mutex> guard(out.lock);
    out.path = fs::u8path(path);
    out.limit = limit;
    if (!open_file(out, std::ios::app)) {
        out.file.close();
        throw tools::ToolFailure(tools::kExitUsage,
                                 "cannot open the log file '" + path + "' for writing");
    }
}

void log_to_stderr()
{
    Sink &out = sink();
    const std::lock_guard<std::mutex> guard(out.lock);
    out.file.close();
}

void log_event(const std::string &text)
{
    std::string line = "velk-serve: " + text;
    std::replace_if(
        line.begin(), line.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, ' ');
    Sink &out = sink();
    const std::lock_guard<std::mutex> guard(out.lock);
    if (!out.file.is_open()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    line = utc_now() + " " + line + "\n";
    if (out.size > 0 && out.size + line.size() > out.limit)
        rotate(out);
    out.file << line << std::flush;
    out.size += line.size();
}

} // namespace velk::serve
