#include "http_service.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "boundary.hpp"
#include "card_events.hpp"
#include "connection_limits.hpp"
#include "event_stream.hpp"
#include "messages.hpp"
#include "reader_line.hpp"
#include "replies.hpp"
#include "request_checks.hpp"
#include "responses.hpp"
#include "routes.hpp"
#include "service_log.hpp"
#include "service_metrics.hpp"
#include "tool_support.hpp"

namespace velk::serve {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::uint64_t kMaxBody = 4096;
constexpr std::uint32_t kMaxHeader = 8192;
constexpr std::chrono::seconds kIoTimeout{30};
// A request waits its turn at the reader for its wait_ms, but never less
// than this, so that a read without waiting still gets its one try.
constexpr std::chrono::seconds kMinTurnWait{1};
constexpr std::chrono::seconds kDescribeWait{5};
// GET /v1/health and /metrics say whether a read could succeed now: the
// reader's last finding while it is this recent, else a look at the
// reader, waited for this long (a reader busy with a read for longer is
// taken as it last was).
constexpr std::chrono::seconds kReadinessFresh{1};
constexpr std::chrono::milliseconds kReadinessLook{500};
// How often metrics_file is written: the textfile collectors read theirs
// on each scrape, which comes every 15 s or more.
constexpr std::chrono::seconds kMetricsFileEvery{15};
// How often the audit log drops what is past its retention, for a service
// that reads nothing for days.
constexpr std::chrono::hours kAuditTidyEvery{1};
struct Context {
    const Options &options;
    std::uint16_t port;
    CardReader &reader;
    const ReceiptKey *key; // null: no receipts
    AuditLog *audit;       // null: no audit log
    EventHub &events;
    ConnectionTable &connections;
    ListenerQuota &listeners;
    Quota &readsInLine; // by "origin ORIGIN" or "source ADDRESS"
};

long milliseconds_since(Clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A request the parser could not make sense of, as opposed to a
// connection that ended or timed out.
bool is_malformed(beast::error_code ec)
{
    return ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, const Context &context)
        : stream_(std::move(socket)), context_(context),
          lineWait_(stream_.get_executor(), context_.readsInLine, context_.reader),
          listener_(stream_, context_.events, context_.listeners)
    {
    }

    void start()
    {
        connectionId_ = context_.connections.add([weak = weak_from_this()] {
            if (const std::shared_ptr<Session> self = weak.lock())
                self->close();
        });
        read_header();
    }

private:
    void read_header()
    {
        parser_.emplace();
        parser_->header_limit(kMaxHeader);
        // Judged once the headers are checked (boost::none here would
        // compare as less than any Content-Length).
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        corsOrigin_.reset();
        policy_ = nullptr;
        shape_ = ReadShape{};
        readAttempt_ = false;
        audited_ = false;
        cardSerial_.reset();
        lineWait_.reset();
        closeAfter_ = false;
        context_.connections.set_idle(connectionId_, true);
        stream_.expires_after(kIoTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->on_header(ec);
                                });
    }

    void on_header(beast::error_code ec)
    {
        if (ec == http::error::header_limit)
            return refuse(Refusal::headersTooLarge);
        if (ec == http::error::body_limit)
            return refuse(Refusal::bodyTooLarge);
        if (is_malformed(ec))
            return refuse(Refusal::badRequest);
        if (ec)
            return close();
        arrived_ = Clock::now();
        const Request &request = parser_->get();
        const beast::string_view path = request.target().substr(0, request.target().find('?'));
        readAttempt_ = path == "/v1/read" && request.method() == http::verb::post;
        // A body framed in a way this service does not read would be taken
        // for the next request: refused, and the connection ends with it.
        const std::size_t encodings = request.count(http::field::transfer_encoding);
        if (!is_plain_framing(request[http::field::transfer_encoding], encodings) ||
            (encodings > 0 && request.count(http::field::content_length) > 0)) {
            closeAfter_ = true;
            return refuse(Refusal::badRequest,
                          "Transfer-Encoding must be chunked alone, without Content-Length");
        }

        const Boundary boundary = judge_boundary(request, path, context_.options, context_.port);
        if (boundary.refusal)
            return refuse(*boundary.refusal);
        corsOrigin_ = boundary.corsOrigin;
        policy_ = boundary.policy;
        if (request.method() == http::verb::options)
            return send(preflight_response(request, corsOrigin_), {}, !parser_->is_done());
        if (context_.options.token) {
            const auto authorization = request.find(http::field::authorization);
            if (authorization == request.end())
                return refuse(Refusal::missingToken);
            if (!carries_token(authorization->value(), *context_.options.token))
                return refuse(Refusal::wrongToken);
        }
        const Route route = route_of(request.method(), request.target());
        if (route.refusal)
            return refuse(*route.refusal, {}, route.allow);
        endpoint_ = *route.endpoint;
        if (endpoint_ == Endpoint::metrics && !context_.options.metrics)
            return refuse(Refusal::notFound);
        if (endpoint_ == Endpoint::read &&
            !is_json_content_type(request[http::field::content_type]))
            return refuse(Refusal::notJson);
        if (parser_->content_length() && *parser_->content_length() > kMaxBody)
            return refuse(Refusal::bodyTooLarge);
        parser_->body_limit(kMaxBody);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code readError, std::size_t) {
                             self->on_body(readError);
                         });
    }

    void on_body(beast::error_code ec)
    {
        // Until its request is whole a connection has cost nothing to
        // close: one that trickles its body is as idle as a silent one.
        context_.connections.set_idle(connectionId_, false);
        if (ec == http::error::body_limit)
            return refuse(Refusal::bodyTooLarge);
        if (is_malformed(ec))
            return refuse(Refusal::badRequest);
        if (ec)
            return close();
        switch (endpoint_) {
        case Endpoint::health:
            return start_readiness();
        case Endpoint::reader:
            return start_describe();
        case Endpoint::read:
            return start_read();
        case Endpoint::events:
            return start_stream();
        case Endpoint::metrics:
            return start_readiness();
        }
    }

    void start_readiness()
    {
        const ReadinessNote last = context_.reader.readiness();
        if (Clock::now() - last.at < kReadinessFresh)
            return answer_readiness(last.readiness);
        begin_wait(kReadinessLook);
        context_.reader.describe(lineWait_.turn(), [self = shared_from_this()](ReaderState state) {
            asio::post(self->stream_.get_executor(), [self, state = std::move(state)] {
                if (self->end_wait())
                    self->answer_readiness(readiness_of(state));
            });
        });
    }

    void answer_readiness(Readiness readiness)
    {
        set_ready(readiness_word(readiness));
        if (endpoint_ == Endpoint::metrics)
            return send(base_response(200, corsOrigin_), metrics_text(), false,
                        kMetricsContentType);
        answer(health_reply(readiness, context_.reader.simulated()));
    }

    // The answer to GET /v1/events never ends: its header, then events as
    // they come, until either side hangs up.
    void start_stream()
    {
        if (!listener_.admit(allowed_origin().value_or(""))) {
            closeAfter_ = true;
            return refuse(Refusal::tooManyListeners);
        }
        Response response = base_response(200, corsOrigin_);
        response.set(http::field::content_type, "text/event-stream");
        response.keep_alive(false);
        std::ostringstream header;
        header << response.base();
        listener_.start(header.str(), std::shared_ptr<EventStream>(shared_from_this(), &listener_),
                        [this] { close(); });
    }

    void start_read()
    {
        auto parsed = parse_read_request(parser_->get().body());
        if (auto *problem = std::get_if<std::string>(&parsed))
            return refuse(Refusal::badRequest, *problem);
        request_ = std::get<ReadRequest>(parsed);
        const ShapeDecision decision = shape_read(request_, policy_);
        if (!decision.refusedItem.empty())
            return refuse(Refusal::fieldNotAllowed,
                          "this origin may not receive \"" + decision.refusedItem + "\"");
        shape_ = decision.shape;
        if (request_.nonce && context_.key == nullptr)
            return refuse(Refusal::receiptUnavailable);
        request_.fingerprint = shape_.fingerprint;
        request_.samId = request_.nonce.has_value();
        if (!join_line())
            return;
        begin_wait(std::max<Clock::duration>(request_.wait, kMinTurnWait));
        context_.reader.read(
            request_, arrived_ + request_.wait, lineWait_.turn(),
            [self = shared_from_this()](const std::shared_ptr<ReadOutcome> &outcome) {
                asio::post(self->stream_.get_executor(),
                           [self, outcome] { self->on_read_done(*outcome); });
            });
    }

    void start_describe()
    {
        begin_wait(kDescribeWait);
        context_.reader.describe(lineWait_.turn(), [self = shared_from_this()](ReaderState state) {
            asio::post(self->stream_.get_executor(), [self, state = std::move(state)] {
                if (self->end_wait())
                    self->answer(reader_reply(state));
            });
        });
    }

    // A place for the read in the reader's line, within its origin's (or
    // for a program, its address's) share of the places; false when it
    // was refused.
    bool join_line()
    {
        const std::optional<std::string> origin = allowed_origin();
        beast::error_code ignored;
        std::string key =
            origin ? "origin " + *origin
                   : "source " + stream_.socket().remote_endpoint(ignored).address().to_string();
        if (!lineWait_.join_line(key, origin ? kMaxReadsPerOrigin : kMaxReadsPerSource)) {
            log_event("read: refused, " + key.substr(key.find(' ') + 1) +
                      " or the service has as many reads in line as it may");
            refuse(Refusal::readerBusy, "as many reads as may wait are in line already");
            return false;
        }
        return true;
    }

    // The request joins the reader's line: it gives up when its turn has
    // not come by `turnWait` (a read behind one waiting for a card, sooner),
    // and when its client hangs up.
    void begin_wait(Clock::duration turnWait)
    {
        stream_.expires_never();
        wait_for_turn(lineWait_.begin(arrived_, turnWait));
        watch_for_hangup();
    }

    void wait_for_turn(Clock::time_point until)
    {
        lineWait_.look_at(until, [self = shared_from_this()] { self->on_turn_timeout(); });
    }

    // False when the request was answered already (hung up, gave up).
    bool end_wait()
    {
        if (!lineWait_.end())
            return false;
        beast::error_code ignored;
        stream_.socket().cancel(ignored);
        return true;
    }

    void on_turn_timeout()
    {
        // A read's turn may come yet, unless the read ahead waits for a card.
        if (const std::optional<Clock::time_point> next = lineWait_.next_look())
            return wait_for_turn(*next);
        if (lineWait_.answered() || !lineWait_.turn()->abandon())
            return; // the reader is on it: its answer comes
        end_wait();
        if (endpoint_ == Endpoint::health || endpoint_ == Endpoint::metrics)
            return answer_readiness(context_.reader.readiness().readiness);
        if (endpoint_ == Endpoint::read)
            log_event("read: reader busy, gave up after " +
                      std::to_string(milliseconds_since(arrived_)) + " ms");
        refuse(Refusal::readerBusy);
    }

    void watch_for_hangup()
    {
        stream_.socket().async_wait(
            tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
                if (ec || self->lineWait_.answered())
                    return;
                char byte = 0;
                beast::error_code peekError;
                const std::size_t peeked = self->stream_.socket().receive(
                    asio::buffer(&byte, 1), tcp::socket::message_peek, peekError);
                if (peekError == asio::error::would_block)
                    return self->watch_for_hangup();
                if (peekError || peeked == 0)
                    return self->on_hangup();
                // A pipelined request: it is read after this answer.
            });
    }

    void on_hangup()
    {
        if (!lineWait_.turn()->abandon())
            context_.reader.cancel(*lineWait_.turn());
        end_wait();
        if (endpoint_ == Endpoint::health || endpoint_ == Endpoint::metrics)
            return answer_readiness(context_.reader.readiness().readiness);
        if (endpoint_ == Endpoint::read) {
            log_event("read: client hung up after " + std::to_string(milliseconds_since(arrived_)) +
                      " ms");
            count_read("client_gone", Clock::now() - arrived_);
            audit({}, 0, "client_gone");
        }
        close();
    }

    void on_read_done(const ReadOutcome &outcome)
    {
        if (!end_wait())
            return;
        const bool libraryCalled = outcome.failure != ReadFailure::readerLibraryMissing &&
                                   outcome.failure != ReadFailure::libraryMissing;
        log_event("read: " +
                  (libraryCalled ? "status " + std::to_string(outcome.status) + " (" +
                                       tools::status_meaning(outcome.status) + ")"
                                 : std::string("the library does not load")) +
                  " in " + std::to_string(milliseconds_since(arrived_)) + " ms");
        if (outcome.failure != ReadFailure::none) {
            const Reply reply = read_failure_reply(outcome);
            count_read(reply.error, Clock::now() - arrived_);
            audit({}, reply.httpStatus, reply.error);
            return answer(reply);
        }
        std::optional<ReceiptOrder> receipt;
        if (request_.nonce)
            receipt.emplace(ReceiptOrder{*context_.key, *request_.nonce, allowed_origin()});
        CardReply reply =
            card_reply(outcome, request_, shape_, receipt, checks_day(context_.options));
        count_read(reply.reply.httpStatus == 200 ? "ok" : reply.reply.error,
                   Clock::now() - arrived_);
        if (reply.receiptKid)
            count_receipt();
        cardSerial_ = outcome.serial;
        audit(reply.items, reply.reply.httpStatus, reply.reply.error, reply.receiptKid);
        answer(reply.reply);
    }

    // The origin as it is allowed (normalised), never the header's text.
    std::optional<std::string> allowed_origin() const
    {
        if (policy_ == nullptr)
            return std::nullopt;
        return policy_->origin;
    }

    // One line in the audit log per read attempt, however it ends.
    void audit(std::vector<std::string> items, unsigned httpStatus, const char *outcome,
               std::optional<std::string> receiptKid = std::nullopt)
    {
        if (context_.audit == nullptr || !readAttempt_ || audited_)
            return;
        audited_ = true;
        context_.audit->record(AuditEntry{allowed_origin(), std::move(items),
                                          shape_.disclosure.mask, std::move(receiptKid), httpStatus,
                                          outcome, serial_text(cardSerial_)});
    }

    // A refusal before the body was read ends the connection: what is left
    // of the request cannot be told from the next one.
    void refuse(Refusal refusal, const std::string &detail = {}, const char *allow = nullptr)
    {
        const Reply reply = refusal_reply(refusal, detail);
        log_event("refused: " + std::to_string(reply.httpStatus));
        // A read that waited in vain for its turn reached the reader's line.
        if (refusal == Refusal::readerBusy && readAttempt_)
            count_read(reply.error, Clock::now() - arrived_);
        else
            count_refusal(reply.error);
        audit({}, reply.httpStatus, reply.error);
        const bool close = closeAfter_ || !parser_ || !parser_->is_done();
        send(refusal_response(refusal, reply.httpStatus, allow, corsOrigin_), reply.body, close);
    }

    void answer(const Reply &reply)
    {
        send(base_response(reply.httpStatus, corsOrigin_), reply.body, false);
    }

    void send(Response response, std::string body, bool close,
              const char *contentType = "application/json; charset=utf-8")
    {
        complete_response(response, std::move(body),
                          !close && parser_ && parser_->get().keep_alive(), contentType);
        auto shared = std::make_shared<Response>(std::move(response));
        stream_.expires_after(kIoTimeout);
        http::async_write(stream_, *shared,
                          [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
                              if (ec || !shared->keep_alive())
                                  return self->close();
                              self->read_header();
                          });
    }

    void close()
    {
        context_.connections.remove(connectionId_);
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    const Context &context_;
    LineWait lineWait_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<std::string> corsOrigin_;
    const OriginPolicy *policy_ = nullptr; // of an allowed Origin
    bool readAttempt_ = false;             // POST /v1/read: audited
    bool audited_ = false;
    Endpoint endpoint_ = Endpoint::health;
    ReadRequest request_;
    ReadShape shape_;
    std::optional<CardSerial> cardSerial_; // of the card read, for the audit line
    Clock::time_point arrived_;
    bool closeAfter_ = false; // the connection ends with this answer
    ConnectionTable::Id connectionId_ = 0;
    EventStream listener_; // GET /v1/events's
};

// The addresses of a listen setting: both loopback families for
// "localhost", since a browser may try either.
std::vector<asio::ip::address> addresses_of(const ListenAddress &listen)
{
    if (listen.host == "localhost")
        return {asio::ip::address_v4::loopback(), asio::ip::address_v6::loopback()};
    return {asio::ip::make_address(listen.host)};
}

// Accepting again after the system ran out of descriptors (or memory)
// waits this long, so that a flood never turns the loop into a spin.
constexpr std::chrono::milliseconds kAcceptPause{50};
// Descriptors kept free for the service's own files once the system has
// run out of them.
constexpr std::size_t kSpareFiles = 8;
// Port 0 with two families: how often a free port for both is looked for.
constexpr int kPortTries = 20;

bool is_out_of_resources(beast::error_code ec)
{
    return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
           ec == asio::error::no_memory || ec == boost::system::errc::too_many_files_open_in_system;
}

} // namespace

struct HttpService::Impl {
    Impl(const Options &options, CardReader &reader, const ReceiptKey *key, AuditLog *audit)
        : caps(caps_for_file_limit()), signals(io, SIGINT, SIGTERM), events(io, reader),
          connections(caps.connections),
          listeners(caps.listeners, caps.listenersPerOrigin, options.allowedOrigins),
          readsInLine(caps.readsInLine), context{options, 0,           reader,    key,        audit,
                                                 events,  connections, listeners, readsInLine}
    {
        reader.watch_with(options.pollInterval, [this](Sighting seen) {
            asio::post(io, [this, seen] { events.on_sighting(seen); });
        });
        const std::vector<asio::ip::address> addresses = addresses_of(options.listen);
        // With port 0 the first family picks a port, which the other may
        // have taken already: another pick then, a few times over.
        for (int attempt = 1;; ++attempt) {
            try {
                listen_on(addresses, options.listen.port);
                break;
            } catch (const boost::system::system_error &error) {
                acceptors.clear();
                if (options.listen.port != 0 || addresses.size() == 1 ||
                    error.code() != asio::error::address_in_use || attempt == kPortTries)
                    throw;
            }
        }
    }

    void listen_on(const std::vector<asio::ip::address> &addresses, std::uint16_t port)
    {
        for (const asio::ip::address &address : addresses) {
            auto acceptor = std::make_unique<tcp::acceptor>(io);
            const tcp::endpoint endpoint(address, port);
            acceptor->open(endpoint.protocol());
            if (address.is_v6())
                acceptor->set_option(asio::ip::v6_only(true));
#ifndef _WIN32
            // Lets a restarted service take its port back from connections
            // in TIME_WAIT; on Windows the option would let others share
            // the port.
            acceptor->set_option(tcp::acceptor::reuse_address(true));
#endif
            beast::error_code ec;
            acceptor->bind(endpoint, ec);
            if (!ec)
                acceptor->listen(asio::socket_base::max_listen_connections, ec);
            if (ec) {
                const std::string host = address.is_v6() ? "[::1]" : address.to_string();
                throw boost::system::system_error(ec, "cannot listen on " + host + ":" +
                                                          std::to_string(port));
            }
            port = acceptor->local_endpoint().port();
            acceptors.push_back(std::move(acceptor));
        }
        context.port = port;
    }

    void accept(tcp::acceptor &acceptor)
    {
        acceptor.async_accept([this, &acceptor](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open())
                return;
            if (!ec) {
                // Full: the connection idle longest makes way; with none
                // idle the new one is let go at once.
                if (connections.full())
                    log_full();
                if (connections.full() && !connections.close_oldest_idle()) {
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    std::make_shared<Session>(std::move(socket), context)->start();
                }
                return accept(acceptor);
            }
            if (ec == asio::error::operation_aborted)
                return;
            if (is_out_of_resources(ec)) {
                // Fewer descriptors than the cap counted on: what is open
                // now, less a few for the service's own files (the
                // reader's, the logs'), is the cap from here on.
                connections.lower_cap(
                    connections.size() > kSpareFiles ? connections.size() - kSpareFiles : 1);
                while (connections.size() > connections.cap() && connections.close_oldest_idle()) {
                }
                connections.close_oldest_idle();
                log_full();
            }
            auto pause = std::make_shared<asio::steady_timer>(io, kAcceptPause);
            pause->async_wait([this, &acceptor, pause](beast::error_code waitError) {
                if (!waitError && acceptor.is_open())
                    accept(acceptor);
            });
        });
    }

    // The metrics file now and every kMetricsFileEvery after; a failure is
    // logged once until a write works again.
    void write_metrics_file_now()
    {
        const std::string &path = context.options.metricsFile;
        set_ready(readiness_word(context.reader.readiness().readiness));
        const bool written = write_metrics_file(path);
        if (!written && !metricsFileFailed)
            log_event("cannot write the metrics file " + path + "; trying again every " +
                      std::to_string(kMetricsFileEvery.count()) + " s");
        metricsFileFailed = !written;
    }

    void write_metrics_file_later()
    {
        metricsFileTimer.expires_after(kMetricsFileEvery);
        metricsFileTimer.async_wait([this](beast::error_code ec) {
            if (ec)
                return;
            write_metrics_file_now();
            write_metrics_file_later();
        });
    }

    void tidy_audit_later()
    {
        auditTimer.expires_after(kAuditTidyEvery);
        auditTimer.async_wait([this](beast::error_code ec) {
            if (ec)
                return;
            context.audit->tidy();
            tidy_audit_later();
        });
    }

    // Once a minute at most, so that a flood does not flood the log too.
    void log_full()
    {
        const auto now = Clock::now();
        if (lastFullLog && now - *lastFullLog < std::chrono::minutes(1))
            return;
        lastFullLog = now;
        log_event("connections: " + std::to_string(connections.size()) + " open, at the cap of " +
                  std::to_string(connections.cap()) + "; the oldest idle ones are closed first");
    }

    asio::io_context io{1};
    Caps caps;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    asio::signal_set signals;
    EventHub events;
    ConnectionTable connections;
    ListenerQuota listeners;
    Quota readsInLine;
    Context context;
    asio::steady_timer metricsFileTimer{io};
    asio::steady_timer auditTimer{io};
    bool metricsFileFailed = false;
    std::optional<Clock::time_point> lastFullLog;
};

Trust open_trust(const Options &options)
{
    Trust trust;
    try {
        trust.key.emplace(ReceiptKey::load_or_create(options.keyFile));
    } catch (const std::runtime_error &error) {
        log_event(tools::trf("no read receipts: {0}", {error.what()}));
    }
    if (options.auditLog) {
        try {
            trust.audit = std::make_unique<AuditLog>(*options.auditLog, options.auditRetentionDays);
        } catch (const std::runtime_error &error) {
            throw tools::UsageError(error.what());
        }
    }
    return trust;
}

HttpService::HttpService(const Options &options, CardReader &reader, const ReceiptKey *key,
                         AuditLog *audit)
    : impl_(std::make_unique<Impl>(options, reader, key, audit))
{
}

HttpService::~HttpService() = default;

std::uint16_t HttpService::port() const { return impl_->context.port; }

void HttpService::run()
{
    impl_->signals.async_wait([this](beast::error_code ec, int) {
        if (!ec)
            stop();
    });
    for (const std::unique_ptr<tcp::acceptor> &acceptor : impl_->acceptors)
        impl_->accept(*acceptor);
    const bool metricsFile = !impl_->context.options.metricsFile.empty();
    if (metricsFile) {
        impl_->write_metrics_file_now();
        impl_->write_metrics_file_later();
    }
    if (impl_->context.audit != nullptr)
        impl_->tidy_audit_later();
    impl_->io.run();
    // The file's last counts are the service's last.
    if (metricsFile)
        impl_->write_metrics_file_now();
}

void HttpService::stop()
{
    // Through the io_context, whose thread alone touches the acceptor;
    // io.stop() also ends a run() that has not begun yet.
    asio::post(impl_->io, [this] {
        beast::error_code ignored;
        for (const std::unique_ptr<tcp::acceptor> &acceptor : impl_->acceptors)
            acceptor->close(ignored);
        impl_->signals.cancel(ignored);
        impl_->metricsFileTimer.cancel();
        impl_->auditTimer.cancel();
        impl_->io.stop();
    });
}

} // namespace velk::serve
