#include "card_reader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "messages.hpp"
#include "reader_port_search.hpp"
#include "serve_options.hpp"
#include "service_log.hpp"
#include "tool_support.hpp"

namespace velk::serve {
namespace {

// How often a waiting request asks the reader for a card.
constexpr std::chrono::milliseconds kPollInterval{100};
// How often the watch looks while a card lies on a reader whose serials
// cannot show that it was swapped for another: a swap with a shorter
// moment without a card goes unseen.
constexpr std::chrono::milliseconds kCardLookInterval{100};

// FNV-1a of the record: enough to tell whether two reads were of one card.
std::uint64_t digest_of(const CardRecord &record)
{
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ULL;
    return hash;
}

std::shared_ptr<ReadOutcome> failed(ReadFailure failure, std::int32_t status, const char *step)
{
    auto outcome = std::make_shared<ReadOutcome>();
    outcome->failure = failure;
    outcome->status = status;
    outcome->step = step;
    return outcome;
}

// What a status from the library's own checks says about the card.
ReadFailure library_failure(std::int32_t status)
{
    switch (status) {
    case VELK_OK:
        return ReadFailure::none;
    case VELK_ERR_DECODER_MISSING:
        return ReadFailure::decoderMissing;
    case VELK_ERR_GENDER:
    case VELK_ERR_NATION:
    case VELK_ERR_PREVIOUS_NUMBER:
    case VELK_ERR_DECODER_FAILED:
        return ReadFailure::unreadableCard;
    case VELK_ERR_ARGUMENT:
        return ReadFailure::internal;
    default:
        return ReadFailure::readerUnavailable; // the reader's own status
    }
}

} // namespace

std::optional<std::string> serial_text(const std::optional<CardSerial> &serial)
{
    if (!serial)
        return std::nullopt;
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : *serial) {
        text += kDigits[byte >> 4U];
        text += kDigits[byte & 15U];
    }
    return text;
}

CardReader::CardReader(std::int32_t port, ReaderLibrary &library, ReaderEventSink events)
    : library_(library), events_(std::move(events)), search_(port == kReaderPortAuto), port_(port)
{
}

CardReader::~CardReader() { stop(); }

std::int32_t CardReader::start()
{
    // Without the library the status stays VELK_OK: the library's own
    // line says what is missing.
    std::int32_t status = VELK_OK;
    note_readiness(ensure_open(status));
    thread_ = std::thread([this] { serve_line(); });
    return status;
}

void CardReader::stop()
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (stopping_)
            return;
        stopping_ = true;
        line_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (portOpen_)
        calls_->closePort(port_, 0);
    portOpen_ = false;
}

void CardReader::read(const ReadRequest &request, Clock::time_point cardDeadline,
                      std::shared_ptr<Turn> turn, ReadDone done)
{
    const Turn *own = turn.get();
    enqueue({std::move(turn), [this, request, cardDeadline, own, done = std::move(done)] {
                 std::shared_ptr<ReadOutcome> outcome = read_now(request, cardDeadline, *own);
                 const ReadFailure failure = outcome->failure;
                 note_readiness(failure != ReadFailure::readerUnavailable &&
                                failure != ReadFailure::readerLibraryMissing &&
                                failure != ReadFailure::libraryMissing);
                 done(std::move(outcome));
             }});
}

void CardReader::describe(std::shared_ptr<Turn> turn, StateDone done)
{
    enqueue({std::move(turn), [this, done = std::move(done)] { done(describe_now()); }});
}

void CardReader::cancel(Turn &turn)
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        turn.cancelled_ = true;
    }
    wake_.notify_all();
}

void CardReader::enqueue(Job job)
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (stopping_)
            return;
        line_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void CardReader::watch_with(std::chrono::milliseconds interval, SightingDone done)
{
    const std::lock_guard<std::mutex> guard(lock_);
    watchInterval_ = interval;
    sighted_ = std::move(done);
}

void CardReader::set_watching(bool watching)
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (watching == watching_)
            return;
        watching_ = watching;
        nextLook_ = Clock::now();
    }
    wake_.notify_all();
}

void CardReader::serve_line()
{
    for (;;) {
        Job job;
        bool look = false;
        Clock::time_point due;
        {
            std::unique_lock<std::mutex> guard(lock_);
            for (;;) {
                if (stopping_)
                    return;
                if (!line_.empty())
                    break;
                if (watching_ && Clock::now() >= nextLook_) {
                    look = true;
                    due = nextLook_;
                    break;
                }
                if (watching_)
                    wake_.wait_until(guard, nextLook_);
                else
                    wake_.wait(guard);
            }
            if (!look) {
                job = std::move(line_.front());
                line_.pop_front();
            }
        }
        if (look) {
            const Sighting sighting = look_now();
            note_readiness(sighting.connected);
            {
                // Looks keep their pace whatever a look takes, at the pace
                // this look calls for; after a long read the next one comes
                // at once.
                const std::lock_guard<std::mutex> guard(lock_);
                if (nextLook_ == due)
                    nextLook_ = std::max(due + look_interval(), Clock::now());
            }
            if (sighted_)
                sighted_(sighting);
        } else if (job.turn->start()) {
            job.work();
        }
    }
}

bool CardReader::pause(const Turn &turn, Clock::time_point until)
{
    std::unique_lock<std::mutex> guard(lock_);
    wake_.wait_until(guard, until, [&] { return stopping_ || turn.cancelled(); });
    return !stopping_ && !turn.cancelled();
}

std::shared_ptr<ReadOutcome> CardReader::read_now(const ReadRequest &request,
                                                  Clock::time_point cardDeadline, const Turn &turn)
{
    if (!ensure_library())
        return failed(library_.problem() == LibraryProblem::readerMissing
                          ? ReadFailure::readerLibraryMissing
                          : ReadFailure::libraryMissing,
                      VELK_OK, "loading the library");
    std::int32_t status = VELK_OK;
    if (!ensure_open(status))
        return failed(ReadFailure::readerUnavailable, status, "opening the port");

    bool foundAgain = false;
    // Set from the first look that finds no card until the looking ends.
    struct WaitEnd {
        std::atomic<bool> &waiting;
        WaitEnd(const WaitEnd &) = delete;
        WaitEnd &operator=(const WaitEnd &) = delete;
        ~WaitEnd() { waiting = false; }
    } waitEnd{waitingForCard_};
    std::optional<CardSerial> serial;
    for (;;) {
        status = find_and_select(serial);
        if (status == VELK_OK) {
            cardSelected_ = true;
            break;
        }
        if (!reader_answers()) {
            drop_port();
            tell_watchers_gone();
            // Once a request: a reader found and lost again is not chased.
            if (foundAgain || !find_again(status))
                return failed(ReadFailure::readerUnavailable, status, "finding the card");
            foundAgain = true;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now >= cardDeadline)
            return failed(ReadFailure::noCard, status, "finding the card");
        waitingForCard_ = true;
        if (!pause(turn, std::min(now + kPollInterval, cardDeadline)))
            return failed(ReadFailure::gone, status, "finding the card");
    }
    waitingForCard_ = false;

    auto outcome = std::make_shared<ReadOutcome>();
    outcome->step = "reading the card";
    outcome->serial = serial;
    // A read may be first to find a card that no look saw yet.
    note_card(true, usable(serial));
    outcome->placement = placement_;
    std::int32_t photoLength = 0;
    std::array<std::uint8_t, VELK_FINGERPRINT_SIZE> fingerprint{};
    std::uint32_t fingerprintLength = 0;
    status = calls_->readCard(port_, &outcome->record, outcome->photo.data(), &photoLength,
                              request.fingerprint ? fingerprint.data() : nullptr,
                              request.fingerprint ? &fingerprintLength : nullptr,
                              request.fingerprint ? 1 : 0);
    outcome->status = status;
    outcome->failure = library_failure(status);
    if (outcome->failure == ReadFailure::readerUnavailable) {
        // The card was found a moment ago; a reader that still answers lost
        // the card, not its mind.
        if (reader_answers()) {
            outcome->failure = ReadFailure::cardRemoved;
        } else {
            drop_port();
            tell_watchers_gone();
        }
    }
    if (outcome->failure == ReadFailure::none && request.samId) {
        // The security module that vouched for this card, for its receipt.
        char samId[VELK_SAM_ID_SIZE] = {};
        if (calls_->getSamId(port_, samId, 0) == VELK_OK)
            outcome->samId.assign(samId, strnlen(samId, sizeof samId));
    }
    if (outcome->failure == ReadFailure::none)
        learn_serials(*outcome);
    if (outcome->failure == ReadFailure::none && request.fingerprint) {
        // The reader reports the length; never trust it past the buffer.
        const std::size_t length = std::min<std::size_t>(fingerprintLength, fingerprint.size());
        outcome->fingerprint.assign(fingerprint.begin(),
                                    fingerprint.begin() + static_cast<std::ptrdiff_t>(length));
    }
    return outcome;
}

ReaderState CardReader::describe_now()
{
    ReaderState state;
    state.searched = search_;
    if (!ensure_library()) {
        state.library = library_.problem();
        state.port = search_ ? kReaderPortAuto : port_;
        note_readiness(false);
        return state;
    }
    state.simulated = library_.simulated();
    if (ensure_open(state.status)) {
        char samId[VELK_SAM_ID_SIZE] = {};
        state.status = calls_->getSamId(port_, samId, 0);
        if (state.status != VELK_OK && !reader_answers()) {
            drop_port();
            if (find_again(state.status))
                state.status = calls_->getSamId(port_, samId, 0);
        }
        if (state.status == VELK_OK)
            state.samId.assign(samId, strnlen(samId, sizeof samId));
    }
    state.port = search_ && !portOpen_ ? kReaderPortAuto : port_;
    state.portOpen = portOpen_;
    note_readiness(portOpen_ && state.status == VELK_OK);
    state.serials = serialKind_;
    state.cardLookInterval = serialKind_ == SerialKind::perCard
                                 ? watchInterval_
                                 : std::min(watchInterval_, kCardLookInterval);
    return state;
}

std::int32_t CardReader::find_and_select(std::optional<CardSerial> &serial)
{
    serial.reset();
    CardSerial found{};
    const std::int32_t status = calls_->startFind(port_, found.data(), 0);
    // A card that a look or a read selected may keep quiet to a new search
    // while it lies on the reader; it still answers a selection.
    if (status != VELK_CARD_FOUND && !cardSelected_)
        return status;
    CardSerial selected{};
    const std::int32_t selection = calls_->selectCard(port_, selected.data(), 0);
    if (status != VELK_CARD_FOUND && selection != VELK_OK) {
        cardSelected_ = false;
        return status; // no card after all: the search's answer says so
    }
    // A reader that writes nothing leaves the zeros.
    if (selection == VELK_OK && selected != CardSerial{})
        serial = selected;
    return selection;
}

std::optional<CardSerial> CardReader::usable(const std::optional<CardSerial> &serial) const
{
    // Bytes that change from one selection of a card to the next would
    // make every look a new card.
    if (serialKind_ == SerialKind::varies)
        return std::nullopt;
    return serial;
}

void CardReader::learn_serials(const ReadOutcome &outcome)
{
    const std::uint64_t digest = digest_of(outcome.record);
    if (!outcome.serial) {
        serialKind_ = SerialKind::none;
    } else if (lastReadDigest_ && lastReadSerial_ && serialKind_ != SerialKind::none) {
        const bool sameCard = *lastReadDigest_ == digest;
        const bool sameSerial = *lastReadSerial_ == *outcome.serial;
        // Once a reader was caught out, it stays so: one more card that it
        // tells apart proves nothing about the next.
        if (sameCard && !sameSerial)
            serialKind_ = SerialKind::varies;
        else if (!sameCard && sameSerial && serialKind_ != SerialKind::varies)
            serialKind_ = SerialKind::same;
        else if (!sameCard && serialKind_ == SerialKind::unknown)
            serialKind_ = SerialKind::perCard;
    }
    lastReadDigest_ = digest;
    lastReadSerial_ = outcome.serial;
}

std::chrono::milliseconds CardReader::look_interval() const
{
    if (cardSeen_ && serialKind_ != SerialKind::perCard)
        return std::min(watchInterval_, kCardLookInterval);
    return watchInterval_;
}

Sighting CardReader::look_now()
{
    Sighting sighting = look_at_reader();
    cardSeen_ = sighting.cardPresent;
    if (sighting.connected)
        note_card(sighting.cardPresent, sighting.serial);
    else
        note_card(false, std::nullopt); // a reader back is a card placed afresh
    sighting.placement = placement_;
    return sighting;
}

void CardReader::note_card(bool present, const std::optional<CardSerial> &serial)
{
    if (present &&
        (!lastCardPresent_ || (serial && lastCardSerial_ && *serial != *lastCardSerial_)))
        ++placement_;
    lastCardPresent_ = present;
    if (!present)
        lastCardSerial_.reset();
    else if (serial)
        lastCardSerial_ = serial;
}

Sighting CardReader::look_at_reader()
{
    std::int32_t status = VELK_OK;
    if (!ensure_library() || !ensure_open(status))
        return {false, false, std::nullopt};
    CardSerial info{};
    std::int32_t found = calls_->startFind(port_, info.data(), 0);
    if (found != VELK_CARD_FOUND && !reader_answers()) {
        drop_port();
        // A reader that the search finds on another port never went away.
        if (!find_again(status))
            return {false, false, std::nullopt};
        found = calls_->startFind(port_, info.data(), 0);
        if (found != VELK_CARD_FOUND)
            return {true, false, std::nullopt};
    }
    // A card that a selection chose may keep quiet to a new search while
    // it lies on the reader; it still answers a selection, and its bytes
    // say whether it is still the same card.
    if (found != VELK_CARD_FOUND && !cardSelected_)
        return {true, false, std::nullopt};
    CardSerial selected{};
    const bool answered = calls_->selectCard(port_, selected.data(), 0) == VELK_OK;
    if (!answered && found != VELK_CARD_FOUND) {
        cardSelected_ = false;
        return {true, false, std::nullopt};
    }
    cardSelected_ = answered;
    std::optional<CardSerial> serial;
    if (answered && selected != CardSerial{}) // a reader that writes nothing leaves the zeros
        serial = selected;
    return {true, true, usable(serial)};
}

bool CardReader::ensure_library()
{
    if (calls_ == nullptr)
        calls_ = library_.load();
    return calls_ != nullptr;
}

bool CardReader::ensure_open(std::int32_t &status)
{
    if (portOpen_)
        return true;
    if (!ensure_library()) {
        status = VELK_OK;
        return false;
    }
    if (search_) {
        const tools::PortSearch search = tools::find_reader_port(calls_->search_calls());
        portOpen_ = search.port.has_value();
        if (!portOpen_) {
            status = search.status;
            if (!reportedMissing_)
                log_event(tools::trf("no reader answered on the USB ports 1001-1016 or the serial "
                                     "ports 1-16 (port 1001: {0}); searched again on each request",
                                     {tools::status_phrase(status)}));
            reportedMissing_ = true;
            return false;
        }
        log_event(tools::trf("reader found on port {0}", {std::to_string(*search.port)}));
        reportedMissing_ = false;
        port_ = *search.port;
        status = VELK_OK;
        report(ReaderEvent::connected);
        return true;
    }
    status = calls_->openPort(port_, 0);
    if (status != VELK_OK) {
        // A port left open by a reader that failed half-way: start afresh.
        calls_->closePort(port_, 0);
        status = calls_->openPort(port_, 0);
    }
    portOpen_ = status == VELK_OK;
    if (portOpen_)
        report(ReaderEvent::connected);
    return portOpen_;
}

bool CardReader::reader_answers() { return calls_->getSamStatus(port_, 0) == VELK_OK; }

void CardReader::drop_port()
{
    calls_->closePort(port_, 0);
    portOpen_ = false;
    cardSelected_ = false;
    report(ReaderEvent::disconnected);
}

void CardReader::tell_watchers_gone()
{
    // The watch might never see the reader gone, if it is back by the next
    // look: a page that heard of the read's failure would wait in vain for
    // the reader to come back.
    bool watching = false;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        watching = watching_;
    }
    note_card(false, std::nullopt);
    if (watching && sighted_)
        sighted_({false, false, std::nullopt, placement_});
}

void CardReader::report(ReaderEvent event)
{
    if (events_)
        events_(event, "port " + std::to_string(port_));
}

Readiness readiness_of(const ReaderState &state)
{
    if (state.library == LibraryProblem::readerMissing)
        return Readiness::readerLibraryMissing;
    if (state.library == LibraryProblem::libraryMissing)
        return Readiness::libraryMissing;
    if (!state.portOpen || state.status != VELK_OK)
        return Readiness::readerUnavailable;
    return state.simulated ? Readiness::simulatedReader : Readiness::ready;
}

ReadinessNote CardReader::readiness() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return readiness_;
}

void CardReader::note_readiness(bool answering)
{
    ReaderState state;
    if (calls_ == nullptr)
        state.library = library_.problem();
    state.portOpen = answering && portOpen_;
    state.simulated = library_.simulated();
    const Readiness readiness = readiness_of(state);
    const std::lock_guard<std::mutex> guard(lock_);
    readiness_ = {readiness, Clock::now()};
}

bool CardReader::find_again(std::int32_t &status)
{
    if (!search_)
        return false;
    log_event(
        tools::trf("the reader on port {0} stopped answering; searching", {std::to_string(port_)}));
    return ensure_open(status);
}

} // namespace velk::serve
