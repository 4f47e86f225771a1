// The one card reader behind the service: its port, opened at start and
// again after a failure (with kReaderPortAuto: searched for at start and
// again when the reader stops answering, since it may come back on another
// port), and the line of requests, served one at a time by a thread of its
// own so that the network side never waits for a card. While someone
// watches for cards, the same thread looks at the reader between requests.
#ifndef VELK_SERVE_CARD_READER_HPP
#define VELK_SERVE_CARD_READER_HPP

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelkDecompose.h"
#include "reader_events.hpp"
#include "reader_library.hpp"
#include "request_checks.hpp"

namespace velk::serve {

using Clock = std::chrono::steady_clock;

// What the reader's selection writes for a card: on most readers the
// card's serial number.
using CardSerial = std::array<std::uint8_t, VELK_CARD_INFO_SIZE>;

// What the selection's bytes say about the cards, as far as the reads so
// far have shown.
enum class SerialKind {
    unknown, // no two reads to compare yet
    perCard, // two different cards gave different bytes
    same,    // two different cards gave the same bytes: cards cannot be told apart
    none,    // the selection writes nothing
    varies,  // one card gave different bytes from one selection to the next
};

// The serial as the answers show it (lowercase hex), or nothing when the
// reader wrote none.
std::optional<std::string> serial_text(const std::optional<CardSerial> &serial);

enum class ReadFailure {
    none,
    noCard,               // no card came within wait_ms
    readerUnavailable,    // the port cannot be opened or the reader stopped answering
    cardRemoved,          // the card went away between finding and reading it
    decoderMissing,       // the photo decoder library or its unpack is not installed
    unreadableCard,       // the card's text or photo could not be decoded
    internal,             // the library refused the call itself
    gone,                 // the client hung up before the read
    readerLibraryMissing, // the reader vendor's library is not installed
    libraryMissing,       // the library itself does not load
};

struct ReadOutcome {
    ReadFailure failure = ReadFailure::none;
    std::int32_t status = VELK_OK;
    const char *step = "";
    CardRecord record{};
    std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE> photo{};
    std::vector<std::uint8_t> fingerprint;
    std::string samId;                // when asked for (ReadRequest::samId) and the reader gave it
    std::optional<CardSerial> serial; // what the selection wrote; nothing if nothing
    std::uint64_t placement = 0;      // of the card read (Sighting::placement)
};

struct ReaderState {
    std::int32_t port = 0; // in use; kReaderPortAuto when no reader was found
    bool searched = false; // the port was found by the search
    bool portOpen = false;
    std::int32_t status = VELK_OK;                 // of the last reader call
    std::string samId;                             // empty when it could not be read
    LibraryProblem library = LibraryProblem::none; // nothing else holds then
    bool simulated = false;                        // the stand-in reader library
    SerialKind serials = SerialKind::unknown;
    std::chrono::milliseconds cardLookInterval{0}; // the watch's pace while a card lies there
};

// Whether a read could succeed now, as the reader's thread last found it.
// The words are those of GET /v1/health's "reason" and of velk_ready's
// label.
enum class Readiness {
    ready,                // the library loaded, the port open, the reader answering
    readerLibraryMissing, // "reader_library_missing"
    libraryMissing,       // "library_missing"
    readerUnavailable,    // "reader_unavailable": no port open, or the reader does not answer
    simulatedReader,      // "simulated_reader": it answers, but with a sample card only
};

// "none" for ready, else the reason's word.
constexpr const char *readiness_word(Readiness readiness)
{
    switch (readiness) {
    case Readiness::ready:
        return "none";
    case Readiness::readerLibraryMissing:
        return "reader_library_missing";
    case Readiness::libraryMissing:
        return "library_missing";
    case Readiness::readerUnavailable:
        return "reader_unavailable";
    case Readiness::simulatedReader:
        return "simulated_reader";
    }
    return "reader_unavailable";
}

// The readiness a look at the reader gives.
Readiness readiness_of(const ReaderState &state);

struct ReadinessNote {
    Readiness readiness = Readiness::readerUnavailable;
    Clock::time_point at{}; // when it was found; the epoch before the first look
};

// What a look at the reader between requests saw.
struct Sighting {
    bool connected = false;   // the port is open and the reader answers
    bool cardPresent = false; // meaningful only when connected
    // What the selection wrote for the card; nothing when it wrote nothing
    // usable or the reader cannot tell cards apart by it.
    std::optional<CardSerial> serial;
    // Counts the cards put on the reader since the service started, as far
    // as looks and reads could tell them apart: a page matches a read's
    // answer with the events of its card by it. Meaningful while a card
    // lies on the reader; nothing read from the card.
    std::uint64_t placement = 0;
};

// A request's place in the line. Whoever comes first wins: the reader
// starting on it, or the request giving up (its wait is over, its client
// hung up).
class Turn {
public:
    bool start() { return claim(kStarted); }
    bool abandon() { return claim(kAbandoned); }
    bool cancelled() const { return cancelled_.load(); }

private:
    friend class CardReader;
    static constexpr int kQueued = 0;
    static constexpr int kStarted = 1;
    static constexpr int kAbandoned = 2;

    bool claim(int state)
    {
        int expected = kQueued;
        return state_.compare_exchange_strong(expected, state);
    }

    std::atomic<int> state_{kQueued};
    std::atomic<bool> cancelled_{false};
};

class CardReader {
public:
    using ReadDone = std::function<void(std::shared_ptr<ReadOutcome>)>;
    using StateDone = std::function<void(ReaderState)>;
    using SightingDone = std::function<void(Sighting)>;

    // `port`: a port number or kReaderPortAuto. The library is loaded on
    // first use and looked for again on each use while it does not load;
    // `events` hears of the reader coming and going.
    CardReader(std::int32_t port, ReaderLibrary &library, ReaderEventSink events = {});
    CardReader(const CardReader &) = delete;
    CardReader &operator=(const CardReader &) = delete;
    ~CardReader();

    // The reader library is the stand-in (any thread).
    bool simulated() const { return library_.simulated(); }

    // What the reader's thread last found out about reading now: at
    // start, and on each read, look and description since (any thread).
    ReadinessNote readiness() const;

    // Opens the port (a failure is retried on the next request) and starts
    // serving the line; returns the status of the opening.
    std::int32_t start();
    // Finishes the request in hand, drops the rest and closes the port.
    void stop();

    // Queues a read that waits for a card until `cardDeadline`. `done` runs
    // on the reader's thread, unless the turn was abandoned first.
    void read(const ReadRequest &request, Clock::time_point cardDeadline,
              std::shared_ptr<Turn> turn, ReadDone done);
    // Queues a look at the reader: port and SAM identifier.
    void describe(std::shared_ptr<Turn> turn, StateDone done);

    // The client of a started request hung up: stop waiting for its card.
    void cancel(Turn &turn);

    // A read is waiting for a card to be placed (any thread): the reads
    // in line behind it need not wait as long.
    bool waiting_for_card() const { return waitingForCard_.load(); }

    // How often to look at the reader while watching, and who hears of
    // each look (on the reader's thread). Set before start().
    void watch_with(std::chrono::milliseconds interval, SightingDone done);
    // Starts looking at the reader, the first time at once, or stops. A
    // look never comes during a request, and requests in line go first.
    void set_watching(bool watching);

private:
    struct Job {
        std::shared_ptr<Turn> turn;
        std::function<void()> work;
    };

    void enqueue(Job job);
    void serve_line();
    std::shared_ptr<ReadOutcome> read_now(const ReadRequest &request,
                                          Clock::time_point cardDeadline, const Turn &turn);
    ReaderState describe_now();
    Sighting look_now();
    Sighting look_at_reader();
    bool ensure_open(std::int32_t &status);
    // The library's calls, loaded now if they were not; false while the
    // library does not load.
    bool ensure_library();
    bool reader_answers();
    void drop_port();
    // A read found the reader gone: the watch's listeners hear it too.
    void tell_watchers_gone();
    void report(ReaderEvent event);
    // Records what the last call to the reader showed: `answering` when
    // it answered (a card or not).
    void note_readiness(bool answering);
    // After the reader stopped answering: true when a search found it
    // again (with a fixed port there is nothing to look for).
    bool find_again(std::int32_t &status);
    // Finds and selects the card as VELK_FindIDCard does, keeping what the
    // selection writes; a card selected before and quiet to the search is
    // selected again.
    std::int32_t find_and_select(std::optional<CardSerial> &serial);
    // The selection's bytes, when they can tell this card from another.
    std::optional<CardSerial> usable(const std::optional<CardSerial> &serial) const;
    // What one more read says of the reader's serials.
    void learn_serials(const ReadOutcome &outcome);
    // A look or a read saw a card (or none): a card other than the one
    // seen last is a new placement.
    void note_card(bool present, const std::optional<CardSerial> &serial);
    // The time to the next look: shorter while a card lies on a reader
    // whose serials do not show a swap.
    std::chrono::milliseconds look_interval() const;
    // Sleeps until `until` or until the request is cancelled or the
    // service stops; true when it should go on waiting.
    bool pause(const Turn &turn, Clock::time_point until);

    ReaderLibrary &library_;
    ReaderEventSink events_;
    const LibraryCalls *calls_ = nullptr; // the reader thread's, once loaded
    const bool search_;                   // kReaderPortAuto
    std::int32_t port_;                   // the reader thread's alone once started
    bool portOpen_ = false;               // the same
    bool reportedMissing_ = false;        // the search found nothing, and said so
    bool cardSelected_ = false;           // by a read, and not seen gone since; ditto
    std::chrono::milliseconds watchInterval_{250};
    SightingDone sighted_;
    // The reader thread's alone: what the reads showed of the serials.
    SerialKind serialKind_ = SerialKind::unknown;
    std::optional<std::uint64_t> lastReadDigest_; // of the last card read
    std::optional<CardSerial> lastReadSerial_;
    bool cardSeen_ = false; // the last look saw a card
    // The reader thread's alone: the card seen last by a look or a read.
    bool lastCardPresent_ = false;
    std::optional<CardSerial> lastCardSerial_;
    std::uint64_t placement_ = 0;

    std::atomic<bool> waitingForCard_{false};
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> line_;
    bool stopping_ = false;
    bool watching_ = false;
    Clock::time_point nextLook_;
    ReadinessNote readiness_;
    std::thread thread_;
};

} // namespace velk::serve

#endif
