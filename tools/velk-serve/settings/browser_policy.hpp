// What an administrator installs so that the browsers let the pages of
// the allowed origins reach this service: Chromium-family browsers guard
// requests from a page to this computer (Local Network Access), and a page
// on a public address is refused unless a policy allows its origin.
#ifndef VELK_SERVE_BROWSER_POLICY_HPP
#define VELK_SERVE_BROWSER_POLICY_HPP

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::serve {

enum class Browser { chromium, chrome, edge, firefox };

// The file an administrator installs: the JSON of a managed policy file
// (Linux; Firefox's policies.json everywhere) or a .reg file (Windows).
enum class PolicyFormat { json, reg };

// Where a Chromium-family browser reads its machine policies.
struct PolicyHome {
    Browser browser;
    const char *name;        // as --browser-policy takes it
    const char *registryKey; // under HKEY_LOCAL_MACHINE
    const char *linuxFolder; // managed policy files; empty: none
};

constexpr PolicyHome kPolicyHomes[] = {
    {Browser::chromium, "chromium", "SOFTWARE\\Policies\\Chromium",
     "/etc/chromium/policies/managed/"},
    {Browser::chrome, "chrome", "SOFTWARE\\Policies\\Google\\Chrome",
     "/etc/opt/chrome/policies/managed/"},
    {Browser::edge, "edge", "SOFTWARE\\Policies\\Microsoft\\Edge",
     "/etc/opt/edge/policies/managed/"},
};

// The list policies that exempt an origin: the first covers loopback and
// local addresses alike (version 140 on); later versions split off the
// loopback one (146 on), which takes precedence where both are set.
constexpr const char *kLocalNetworkPolicies[] = {"LocalNetworkAccessAllowedForUrls",
                                                 "LoopbackNetworkAllowedForUrls"};

std::optional<Browser> parse_browser(std::string_view name);

// The format the browser's home system takes: .reg on Windows, JSON
// elsewhere; Firefox's policies.json on both.
PolicyFormat default_policy_format(Browser browser);

// The policy for `origins` (normalised, as the settings hold them), as the
// file to install. SettingProblem for no origins, or a .reg for Firefox.
std::string browser_policy(Browser browser, PolicyFormat format,
                           const std::vector<std::string> &origins);

} // namespace velk::serve

#endif
