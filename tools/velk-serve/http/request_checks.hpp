// The checks every request passes before the reader is touched: which
// computer and page it comes from, its token, and the body of a read.
#ifndef VELK_SERVE_REQUEST_CHECKS_HPP
#define VELK_SERVE_REQUEST_CHECKS_HPP

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velk::serve {

// The Host header names this service with the listening port, as an
// address it listens on: 127.0.0.1 when it listens on "127.0.0.1", [::1]
// on "::1", either or localhost on "localhost" (both). A page on another
// name that resolves to 127.0.0.1 (DNS rebinding) sends its own name and
// fails this; so does localhost or [::1] for a service on 127.0.0.1 only,
// where another program may hold [::1] and take the request.
bool is_own_host(std::string_view host, std::string_view listenHost, std::uint16_t listeningPort);

// A request's Transfer-Encoding (its headers of that name joined with
// ", ", "" when none) frames a body this service can read: none, or
// exactly "chunked". Anything else (gzip, "chunked, chunked", "xchunked")
// would leave the body to be read as the next request.
bool is_plain_framing(std::string_view transferEncoding, std::size_t headerCount);

// Sec-Fetch-Site says the request comes from another site's page
// ("cross-site", "same-site"): an <img> or a form on any web page.
bool is_cross_site_fetch(std::string_view secFetchSite);

// The Origin header is one of the allowed origins (exact, after
// lowercasing as the options are).
bool is_allowed_origin(std::string_view origin, const std::vector<std::string> &allowed);

// "Bearer <token>" carrying `expected`; the comparison takes the same time
// wherever the first difference lies.
bool carries_token(std::string_view authorization, std::string_view expected);

// The media type of a Content-Type header is application/json.
bool is_json_content_type(std::string_view contentType);

enum class PhotoChoice { png, bmp, none };

struct ReadRequest {
    std::chrono::milliseconds wait{0};
    bool fingerprint = false;
    PhotoChoice photo = PhotoChoice::png;
    bool photoGiven = false;                        // "photo" was in the body
    std::optional<std::vector<std::string>> fields; // known items, each once
    bool mask = false;
    std::optional<std::string> nonce; // a receipt is wanted
    bool samId = false;               // the reader's SAM identifier is wanted too
};

// A nonce is 8 to 128 characters of base64url (RFC 4648, section 5).
bool is_nonce(std::string_view text);

constexpr std::int64_t kMaxWaitMs = 60000;

// The body of POST /v1/read, or a message saying what is wrong with it.
std::variant<ReadRequest, std::string> parse_read_request(std::string_view body);

} // namespace velk::serve

#endif
