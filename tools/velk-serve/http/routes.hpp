// The service's paths: which endpoint a request's method and target name.
#ifndef VELK_SERVE_ROUTES_HPP
#define VELK_SERVE_ROUTES_HPP

#include <optional>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/verb.hpp>

#include "replies.hpp"

namespace velk::serve {

enum class Endpoint { health, reader, read, events, metrics };

struct Route {
    std::optional<Endpoint> endpoint;
    std::optional<Refusal> refusal;
    const char *allow = nullptr; // the methods the path takes, for 405
};

// The endpoint of `target` (its query aside), or notFound, or
// methodNotAllowed with the methods its path takes.
Route route_of(boost::beast::http::verb method, boost::beast::string_view target);

} // namespace velk::serve

#endif
