// The library as velk-serve uses it: loaded at run time rather than
// linked, because the library imports the reader vendor's library at load
// time, and a service linked against it could not even start (or check
// its configuration) on a computer where the vendor's software is not
// installed yet. Loaded, it stays; while it does not load, every request
// tries again, so that installing the vendor's software needs no restart.
#ifndef VELK_SERVE_READER_LIBRARY_HPP
#define VELK_SERVE_READER_LIBRARY_HPP

#include <atomic>
#include <string>

#include "VelkDecompose.h"
#include "library_modules.hpp"
#include "reader_events.hpp"
#include "reader_port_search.hpp"

namespace velk::serve {

// The library's exports the service calls.
struct LibraryCalls {
    decltype(&VELK_OpenPort) openPort = nullptr;
    decltype(&VELK_ClosePort) closePort = nullptr;
    decltype(&VELK_GetSAMStatus) getSamStatus = nullptr;
    decltype(&VELK_GetSAMIDToStr) getSamId = nullptr;
    decltype(&VELK_StartFindIDCard) startFind = nullptr;
    decltype(&VELK_SelectIDCard) selectCard = nullptr;
    decltype(&VELK_FindIDCard) findCard = nullptr;
    decltype(&VELK_ReadIDCard) readCard = nullptr;

    tools::ReaderCalls search_calls() const { return {openPort, closePort, getSamStatus}; }
};

// Why the library is not there to call.
enum class LibraryProblem {
    none,
    readerMissing,  // the reader vendor's library, which the library imports, is not found
    libraryMissing, // the library itself is not found, is not this build's or does not load
};

class ReaderLibrary {
public:
    explicit ReaderLibrary(ReaderEventSink events);
    ReaderLibrary(const ReaderLibrary &) = delete;
    ReaderLibrary &operator=(const ReaderLibrary &) = delete;

    // The calls, loading the library first when it is not loaded yet;
    // null while it does not load (problem() says why). One thread at a
    // time: the main thread before the reader's starts, then the reader's.
    const LibraryCalls *load();

    LibraryProblem problem() const { return problem_; }

    // The reader library is the stand-in, which reads a sample card and
    // no real one. Known once the library loaded; any thread.
    bool simulated() const { return simulated_.load(); }

private:
    void missing(LibraryProblem problem, const std::string &detail);

    ReaderEventSink events_;
    tools::Module library_;
    LibraryCalls calls_;
    LibraryProblem problem_ = LibraryProblem::none;
    bool loaded_ = false;
    bool toldMissing_ = false; // the current absence was reported
    std::atomic<bool> simulated_{false};
};

} // namespace velk::serve

#endif
