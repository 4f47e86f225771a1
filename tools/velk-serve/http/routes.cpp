/*
 * Matches a request's path and method against a fixed table and yields either an endpoint or a
 * refusal, never both.
 */
#include "routes.hpp"

namespace velk::serve {

Route route_of(boost::beast::http::verb method, boost::beast::string_view target)
{
    using boost::beast::http::verb;
    // The query is cut off first: "/v1/read?x=1" is looked up as "/v1/read". The match is then
    // exact, so "/v1/read/" is not found.
    const boost::beast::string_view path = target.substr(0, target.find('?'));
    struct Path {
        const char *path;
        Endpoint endpoint;
        verb method;
        const char *allow;
    };
    constexpr Path kPaths[] = {
        {"/v1/health", Endpoint::health, verb::get, "GET, OPTIONS"},
        {"/v1/reader", Endpoint::reader, verb::get, "GET, OPTIONS"},
        {"/v1/read", Endpoint::read, verb::post, "POST, OPTIONS"},
        {"/v1/events", Endpoint::events, verb::get, "GET, OPTIONS"},
        {"/metrics", Endpoint::metrics, verb::get, "GET"},
    };
    for (const Path &entry : kPaths) {
        if (path != entry.path)
            continue;
        // OPTIONS stands in the `allow` texts but is no entry's method, so it comes out here as
        // methodNotAllowed.
        if (method != entry.method)
            return {std::nullopt, Refusal::methodNotAllowed, entry.allow};
        return {entry.endpoint, std::nullopt, nullptr};
    }
    return {std::nullopt, Refusal::notFound, nullptr};
}

} // namespace velk::serve
