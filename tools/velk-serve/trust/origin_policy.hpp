// What each allowed web page may receive, and what a read hands it out of
// that: the items of its policy, masking forced or asked for, the photo
// and the fingerprint.
#ifndef VELK_SERVE_ORIGIN_POLICY_HPP
#define VELK_SERVE_ORIGIN_POLICY_HPP

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card_core.hpp"
#include "request_checks.hpp"

namespace velk::serve {

struct OriginPolicy {
    std::string origin;                            // normalised_origin()
    std::optional<std::vector<std::string>> items; // nothing: every item
    bool masked = false;                           // every answer masked
};

// "ORIGIN" (everything) or "ORIGIN=ITEM,ITEM,..."; nothing and a message
// in `problem` when it is neither.
std::optional<OriginPolicy> parse_origin_policy(std::string_view text, std::string &problem);

// The policy of exactly this origin (scheme, host and port), or null.
const OriginPolicy *find_policy(const std::vector<OriginPolicy> &policies, std::string_view origin);

// What one read hands out.
struct ReadShape {
    tools::Disclosure disclosure;
    bool photo = false;
    bool fingerprint = false;
};

struct ShapeDecision {
    ReadShape shape;
    std::string refusedItem; // asked for and outside the policy
};

// The answer a request gets under `policy` (null for a program on this
// computer, which sends no Origin and may have everything). Without
// "fields" the page gets all its policy allows; the fingerprint only when
// asked for, as it takes a slower read.
ShapeDecision shape_read(const ReadRequest &request, const OriginPolicy *policy);

} // namespace velk::serve

#endif
