/*
 * Judges a request from its header values and parses the JSON body of a read. The header checks
 * are independent functions of their arguments, share no state and leave the order of calls to the
 * caller. A body goes through parse_read_request(), which hands its members one at a time to
 * parse_field() and fills a single ReadRequest. Down that path an empty string means success and a
 * non-empty one is the message for the client.
 */
#include "request_checks.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "card_core.hpp"

namespace velk::serve {
namespace {

using nlohmann::json;

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts matter too: std::tolower is undefined for a negative char, which a byte above 127
    // can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs at both ends. The result is a view into the caller's text, so it must not
// outlive it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string parse_wait(const json &value, ReadRequest &request)
{
    // A number written with a fraction or exponent, such as 1.5 or 1e3, is parsed as floating
    // point and refused here.
    if (!value.is_number_integer())
        return "wait_ms must be a whole number of milliseconds";
    // The value is compared in the type the parser stored it in, before any conversion to signed.
    // 18446744073709551615 is thus refused as too large and never wraps to -1; 60000 passes and
    // 60001 does not.
    const bool inRange =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxWaitMs)
            : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= kMaxWaitMs;
    if (!inRange)
        return "wait_ms must be from 0 to 60000";
    const std::int64_t ms = value.get<std::int64_t>();
    request.wait = std::chrono::milliseconds(ms);
    return {};
}

std::string parse_photo(const json &value, ReadRequest &request)
{
    if (!value.is_string())
        return "photo must be \"png\", \"bmp\" or \"none\"";
    const std::string &format = value.get_ref<const std::string &>();
    if (format == "png")
        request.photo = PhotoChoice::png;
    else if (format == "bmp")
        request.photo = PhotoChoice::bmp;
    else if (format == "none")
        request.photo = PhotoChoice::none;
    else
        return "photo must be \"png\", \"bmp\" or \"none\"";
    return {};
}

std::string parse_fields(const json &value, ReadRequest &request)
{
    if (!value.is_array())
        return "fields must be an array of items";
    // The list is built aside and stored once the whole array has passed. An empty array still
    // sets request.fields, to an empty list, which differs from leaving "fields" out.
    std::vector<std::string> items;
    for (const json &item : value) {
        if (!item.is_string())
            return "fields must be an array of items";
        const std::string &name = item.get_ref<const std::string &>();
        if (velk_card_is_item(name.c_str()) == 0)
            return "unknown item \"" + name + "\" in fields";
        // A repeated item is dropped and the order of first mention kept: a, b, a gives a, b.
        if (std::find(items.begin(), items.end(), name) == items.end())
            items.push_back(name);
    }
    request.fields = std::move(items);
    return {};
}

// Sets the member of `request` that `key` names. A failure may leave the request partly filled, as
// photoGiven is set before the value is judged, so the caller must discard it when a message comes
// back.
std::string parse_field(const std::string &key, const json &value, ReadRequest &request)
{
    if (key == "wait_ms")
        return parse_wait(value, request);
    if (key == "photo") {
        request.photoGiven = true;
        return parse_photo(value, request);
    }
    if (key == "fields")
        return parse_fields(value, request);
    if (key == "mask") {
        if (!value.is_boolean())
            return "mask must be true or false";
        request.mask = value.get<bool>();
        return {};
    }
    if (key == "nonce") {
        if (!value.is_string() || !is_nonce(value.get_ref<const std::string &>()))
            return "nonce must be 8 to 128 characters of base64url (A-Z a-z 0-9 - _)";
        request.nonce = value.get<std::string>();
        return {};
    }
    if (key == "fingerprint") {
        if (!value.is_boolean())
            return "fingerprint must be true or false";
        request.fingerprint = value.get<bool>();
        return {};
    }
    // An unknown key is an error, so that a misspelt "mask" is reported and does not quietly leave
    // masking off.
    return "unknown field \"" + key + "\"";
}

} // namespace

bool is_own_host(std::string_view host, std::string_view listenHost, std::uint16_t listeningPort)
{
    const std::string port = ":" + std::to_string(listeningPort);
    if (host.size() <= port.size() || host.substr(host.size() - port.size()) != port)
        return false;
    const std::string_view name = host.substr(0, host.size() - port.size());
    const bool both = listenHost == "localhost";
    return (name == "127.0.0.1" && (both || listenHost == "127.0.0.1")) ||
           (name == "[::1]" && (both || listenHost == "::1")) ||
           (both && equals_ignoring_case(name, "localhost"));
}

bool is_plain_framing(std::string_view transferEncoding, std::size_t headerCount)
{
    // The count tells a missing header from an empty one: no header passes, one header with an
    // empty value does not.
    return headerCount == 0 ||
           (headerCount == 1 && equals_ignoring_case(trimmed(transferEncoding), "chunked"));
}

bool is_nonce(std::string_view text)
{
    return text.size() >= 8 && text.size() <= 128 &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char ch) { return std::isalnum(ch) || ch == '-' || ch == '_'; });
}

bool is_cross_site_fetch(std::string_view secFetchSite)
{
    // A missing header arrives as an empty text and is not cross-site here, nor are "same-origin"
    // and "none".
    const std::string_view site = trimmed(secFetchSite);
    return equals_ignoring_case(site, "cross-site") || equals_ignoring_case(site, "same-site");
}

bool is_allowed_origin(std::string_view origin, const std::vector<std::string> &allowed)
{
    // Whole origins are compared, scheme and port included, with no prefix or wildcard match. An
    // empty list allows nothing.
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string &entry) {
        return equals_ignoring_case(origin, entry);
    });
}

bool carries_token(std::string_view authorization, std::string_view expected)
{
    constexpr std::string_view kScheme = "Bearer ";
    // The scheme may be in either case, "bearer" as well as "Bearer"; the token after it must
    // match byte for byte.
    if (authorization.size() < kScheme.size() ||
        !equals_ignoring_case(authorization.substr(0, kScheme.size()), kScheme))
        return false;
    const std::string_view given = trimmed(authorization.substr(kScheme.size()));
    // Every byte of the expected token is looked at, whatever matched so
    // far; only the length may show.
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    // Differences are gathered with OR and the loop has no early exit. A short token is read as if
    // padded with zero bytes, which keeps the index in range. A long one such as "abcd" for "abc"
    // shows no difference in the loop and fails through the length bit set before it.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto want = static_cast<unsigned char>(expected[i]);
        const auto got = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
        difference |= static_cast<unsigned>(want ^ got);
    }
    return difference == 0;
}

bool is_json_content_type(std::string_view contentType)
{
    // Parameters are cut off, so "application/json; charset=utf-8" passes. Without a semicolon
    // find() gives npos and substr() takes the whole text.
    const std::string_view media = trimmed(contentType.substr(0, contentType.find(';')));
    return equals_ignoring_case(media, "application/json");
}

std::variant<ReadRequest, std::string> parse_read_request(std::string_view body)
{
    // With exceptions turned off, a syntax error gives a discarded value, which must be tested
    // before anything else is asked of it. An empty body ends up here too.
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        return std::string("the body is not valid JSON");
    if (!parsed.is_object())
        return std::string("the body must be a JSON object");
    ReadRequest request;
    // The first problem ends the parse. The library keeps object keys sorted, so with both "photo"
    // and "mask" wrong the message is about "mask", whatever their order in the body. An empty
    // object is valid and leaves the defaults.
    for (const auto &[key, value] : parsed.items()) {
        std::string problem = parse_field(key, value, request);
        if (!problem.empty())
            return problem;
    }
    return request;
}

} // namespace velk::serve
