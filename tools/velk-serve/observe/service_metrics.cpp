// What both writers of the text share: the file for a textfile collector.

#include "service_metrics.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velk::serve {

bool write_metrics_file(const std::string &path)
{
    namespace fs = std::filesystem;
    const fs::path target = fs::u8path(path);
    fs::path temporary = target;
    // Beside the file, so that the rename stays on one file system; a
    // collector reads *.prom only, so it never reads this one.
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << metrics_text();
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
#ifdef _WIN32
    const bool renamed = MoveFileExW(temporary.c_str(), target.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    std::error_code failed;
    fs::rename(temporary, target, failed);
    const bool renamed = !failed;
#endif
    if (!renamed) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return renamed;
}

} // namespace velk::serve
