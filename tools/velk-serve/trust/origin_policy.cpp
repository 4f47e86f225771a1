/*
 * Turns settings of the form origin=items into policies, finds the one for a request's origin, and
 * works out what a read may hand back under it. The lookup normalises the origin just as the
 * parser did, so the two compare as plain strings. The shaping step first refuses a request naming
 * an item outside the policy, and only then fills in the shape.
 */
#include "origin_policy.hpp"

#include <algorithm>

#include "messages.hpp"
#include "serve_options.hpp"

namespace velk::serve {
namespace {

bool contains(const std::vector<std::string> &items, std::string_view item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

// No list allows everything, while an empty list allows nothing.
bool allows(const OriginPolicy *policy, std::string_view item)
{
    return policy == nullptr || !policy->items || contains(*policy->items, item);
}

} // namespace

std::optional<OriginPolicy> parse_origin_policy(std::string_view text, std::string &problem)
{
    // An origin holds no '=': what follows the first one is the policy.
    const std::size_t equals = text.find('=');
    // Without '=', equals is npos and substr takes the whole text.
    const std::optional<std::string> origin = normalised_origin(text.substr(0, equals));
    if (!origin) {
        problem = tools::tr("expected an origin such as http://localhost:8080 (scheme, host and "
                            "port only)");
        return std::nullopt;
    }
    OriginPolicy policy{*origin, std::nullopt, false};
    if (equals == std::string_view::npos)
        return policy;
    tools::ItemList list = tools::parse_item_list(std::string(text.substr(equals + 1)));
    if (!list.problem.empty()) {
        problem = tools::trf("{0} after '='", {list.problem});
        return std::nullopt;
    }
    policy.items = std::move(list.items);
    return policy;
}

// The pointer leads into `policies` and lasts only while that vector is unchanged. Null here means
// no match, but shape_read takes null as no limits, so a caller has to tell the two apart.
const OriginPolicy *find_policy(const std::vector<OriginPolicy> &policies, std::string_view origin)
{
    const std::optional<std::string> normalised = normalised_origin(origin);
    if (!normalised)
        return nullptr;
    const auto found = std::find_if(policies.begin(), policies.end(),
                                    [&](const OriginPolicy &p) { return p.origin == *normalised; });
    return found == policies.end() ? nullptr : &*found;
}

ShapeDecision shape_read(const ReadRequest &request, const OriginPolicy *policy)
{
    ShapeDecision decision;
    // What the request asks for by name: its fields, and a photo or the
    // fingerprint asked for with their own keys.
    std::vector<std::string> asked = request.fields.value_or(std::vector<std::string>{});
    // A photo choice the request did not state itself is not checked here, so it cannot cause a
    // refusal; line by line below it is merely withheld if not disclosed.
    if (request.photoGiven && request.photo != PhotoChoice::none && !contains(asked, "photo"))
        asked.emplace_back("photo");
    if (request.fingerprint && !contains(asked, "fingerprint"))
        asked.emplace_back("fingerprint");
    for (const std::string &item : asked)
        if (!allows(policy, item)) {
            // With items {name}, asking for name and photo stops here with "photo", and the shape
            // keeps its defaults.
            decision.refusedItem = item;
            return decision;
        }

    ReadShape &shape = decision.shape;
    shape.disclosure.mask = request.mask || (policy != nullptr && policy->masked);
    if (request.fields)
        shape.disclosure.items = asked;
    else if (policy != nullptr && policy->items)
        shape.disclosure.items = policy->items;
    shape.photo = request.photo != PhotoChoice::none && tools::discloses(shape.disclosure, "photo");
    // A policy that lists the fingerprint does not trigger it; the request has to name it.
    shape.fingerprint = request.fingerprint || (request.fields && contains(asked, "fingerprint"));
    return decision;
}

} // namespace velk::serve
