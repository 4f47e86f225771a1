// What velk-serve and velk-doctor say when the library does not load for
// want of the reader library: one wording, one search.

#include "library_modules.hpp"

#include "messages.hpp"

namespace velk::tools {
namespace {

std::string joined(const std::vector<std::string> &folders)
{
    std::string text;
    for (const std::string &folder : folders)
        text += (text.empty() ? "" : ", ") + folder;
    return text;
}

} // namespace

std::string reader_library_absence(const std::string &libraryFile)
{
    // Where the system loader looks for the library's imports before its
    // own search path: LD_LIBRARY_PATH's folders, then the library's own.
    std::vector<std::string> folders = dependency_folders();
    if (!libraryFile.empty())
        folders.push_back(folder_of(libraryFile));
    std::string error;
    for (const std::string &folder : folders) {
        std::string candidate = path_in(folder, kReaderName);
        if (file_exists(candidate)) {
            if (Module::load_file(candidate, error))
                return {};
            return trf("{0}, the card reader vendor's library, does not load ({1}): install the "
                       "vendor's software for this processor",
                       {candidate, error});
        }
    }
    if (Module::load_by_name(kReaderName, error))
        return {};
    const std::string place =
        libraryFile.empty() ? std::string(tr("the library's folder")) : folder_of(libraryFile);
    if (folders.empty())
        return trf("{0}, the card reader vendor's library that {1} needs, was not found along the "
                   "system's library search path: install the reader vendor's software, or put "
                   "its {0} into {2}",
                   {kReaderName, kLibraryName, place});
    return trf("{0}, the card reader vendor's library that {1} needs, was not found in {2} nor "
               "along the system's library search path: install the reader vendor's software, or "
               "put its {0} into {3}",
               {kReaderName, kLibraryName, joined(folders), place});
}

} // namespace velk::tools
