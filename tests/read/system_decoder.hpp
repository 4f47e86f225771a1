// Where the system itself holds a photo decoder that the loader finds by
// its bare name: its cache and its default folders, which no environment
// variable takes off the search. On such a computer (the project's own
// Debian packages installed, say) a layout "without a decoder" still finds
// one, and a test that needs the decoder absent has to skip, saying why.
#ifndef VELK_TEST_SYSTEM_DECODER_HPP
#define VELK_TEST_SYSTEM_DECODER_HPP

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace velk::test {

// The path of the decoder the loader would find outside the test's own
// folders, or "" when there is none (always "" on Windows, where the
// library looks only in its own folder, the program's and the system's).
inline std::string system_decoder(const std::string &fileName)
{
#if defined(_WIN32)
    (void)fileName;
    return {};
#else
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char *base : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) {
        if (fs::exists(fs::path(base) / fileName, ec))
            return (fs::path(base) / fileName).string();
        for (const fs::directory_entry &entry : fs::directory_iterator(base, ec)) {
            const fs::path candidate = entry.path() / fileName;
            if (entry.is_directory(ec) && fs::exists(candidate, ec))
                return candidate.string();
        }
    }
    // The loader's cache may name other folders (/etc/ld.so.conf.d).
    for (const char *ldconfig : {"/sbin/ldconfig", "/usr/sbin/ldconfig"}) {
        if (!fs::exists(ldconfig, ec))
            continue;
        std::FILE *listing = ::popen((std::string(ldconfig) + " -p 2>/dev/null").c_str(), "r");
        if (listing == nullptr)
            break;
        std::string found;
        char line[1024];
        while (found.empty() && std::fgets(line, sizeof line, listing) != nullptr) {
            const std::string text(line);
            const std::size_t arrow = text.find("=> ");
            if (text.find(fileName + " ") != std::string::npos && arrow != std::string::npos)
                found = text.substr(arrow + 3, text.find_last_not_of("\r\n") - arrow - 2);
        }
        ::pclose(listing);
        return found;
    }
    return {};
#endif
}

} // namespace velk::test

#endif
