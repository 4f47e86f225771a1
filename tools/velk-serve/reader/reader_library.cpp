#include "reader_library.hpp"

#include <utility>
#include <vector>

#include "messages.hpp"
#include "moxsim.h"

namespace velk::serve {
namespace {

using tools::kLibraryName;
using tools::kReaderName;
using tools::Module;

std::string joined(const std::vector<std::string> &folders)
{
    std::string text;
    for (const std::string &folder : folders)
        text += (text.empty() ? "" : ", ") + folder;
    return text;
}

// Where the library's file is, when it is in one of the places looked at
// before the system's own search; else empty.
std::string library_file()
{
    for (const std::string &folder : tools::library_folders()) {
        std::string candidate = tools::path_in(folder, kLibraryName);
        if (tools::file_exists(candidate))
            return candidate;
    }
    return {};
}

template <typename Function> bool resolve(const Module &module, const char *name, Function &out)
{
    out = reinterpret_cast<Function>(module.symbol(name));
    return out != nullptr;
}

bool resolve_all(const Module &module, LibraryCalls &calls)
{
    return resolve(module, "VELK_OpenPort", calls.openPort) &&
           resolve(module, "VELK_ClosePort", calls.closePort) &&
           resolve(module, "VELK_GetSAMStatus", calls.getSamStatus) &&
           resolve(module, "VELK_GetSAMIDToStr", calls.getSamId) &&
           resolve(module, "VELK_StartFindIDCard", calls.startFind) &&
           resolve(module, "VELK_SelectIDCard", calls.selectCard) &&
           resolve(module, "VELK_FindIDCard", calls.findCard) &&
           resolve(module, "VELK_ReadIDCard", calls.readCard);
}

// The stand-in says so through a function of its own, which a vendor's
// library does not have.
bool is_simulated(const Module &reader)
{
    using Simulated = std::int32_t (*)();
    Simulated simulated = nullptr;
    return reader && resolve(reader, MOXSIM_SIMULATED_FUNCTION, simulated) && simulated() != 0;
}

} // namespace

ReaderLibrary::ReaderLibrary(ReaderEventSink events) : events_(std::move(events)) {}

void ReaderLibrary::missing(LibraryProblem problem, const std::string &detail)
{
    problem_ = problem;
    // Told once until it changes: every request tries again.
    if (toldMissing_)
        return;
    toldMissing_ = true;
    if (events_)
        events_(ReaderEvent::libraryMissing, detail + "; looked for again on each request");
}

const LibraryCalls *ReaderLibrary::load()
{
    if (loaded_)
        return &calls_;
    const std::string file = library_file();
    std::string error;
    Module library =
        file.empty() ? Module::load_by_name(kLibraryName, error) : Module::load_file(file, error);
    if (!library) {
        // A library found by name that does not load may be missing
        // itself, or miss the reader library: the loader names the file
        // it did not find (Linux); without a name, the file is missing.
        const bool found = !file.empty() || error.find(kReaderName) != std::string::npos;
        const std::string absence = found ? tools::reader_library_absence(file) : std::string();
        if (!absence.empty()) {
            missing(LibraryProblem::readerMissing, absence);
        } else if (file.empty()) {
            missing(LibraryProblem::libraryMissing,
                    tools::trf("{0} not found in {1} nor along the system's library search path "
                               "({2}): reinstall VelkDecompose",
                               {kLibraryName, joined(tools::library_folders()), error}));
        } else {
            missing(LibraryProblem::libraryMissing,
                    tools::trf("{0} does not load ({1}): reinstall VelkDecompose", {file, error}));
        }
        return nullptr;
    }
    LibraryCalls calls;
    if (!resolve_all(library, calls)) {
        missing(LibraryProblem::libraryMissing,
                tools::trf("{0} lacks the library's functions: another file named {1} is in the "
                           "way; remove it and reinstall VelkDecompose",
                           {library.path(), kLibraryName}));
        return nullptr;
    }
    calls_ = calls;
    library_ = std::move(library);
    loaded_ = true;
    problem_ = LibraryProblem::none;
    toldMissing_ = false;
    const Module reader = Module::already_loaded(kReaderName);
    simulated_ = is_simulated(reader);
    if (events_) {
        events_(ReaderEvent::libraryLoaded, library_.path());
        if (simulated_)
            events_(ReaderEvent::simulatedReader, reader.path());
    }
    return &calls_;
}

} // namespace velk::serve
