#include "browser_policy.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "messages.hpp"
#include "serve_options.hpp"

namespace velk::serve {
namespace {

const PolicyHome &home_of(Browser browser)
{
    return *std::find_if(std::begin(kPolicyHomes), std::end(kPolicyHomes),
                         [browser](const PolicyHome &home) { return home.browser == browser; });
}

// The host of a normalised origin: what Firefox's list takes (domain
// names, every scheme and port).
std::string host_of(const std::string &origin)
{
    const std::string rest = origin.substr(origin.find("://") + 3);
    if (rest.front() == '[')
        return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find(':'));
}

std::string chromium_json(const std::vector<std::string> &origins)
{
    nlohmann::ordered_json policy = nlohmann::ordered_json::object();
    for (const char *name : kLocalNetworkPolicies)
        policy[name] = origins;
    return policy.dump(2) + "\n";
}

std::string firefox_json(const std::vector<std::string> &origins)
{
    std::vector<std::string> hosts;
    for (const std::string &origin : origins)
        if (std::find(hosts.begin(), hosts.end(), host_of(origin)) == hosts.end())
            hosts.push_back(host_of(origin));
    nlohmann::ordered_json policy;
    policy["policies"]["LocalNetworkAccess"]["SkipDomains"] = hosts;
    return policy.dump(2) + "\n";
}

// A string of a .reg file, quoted: a quote or a backslash escaped, so that
// no value can end its line early and add keys of its own. A line break
// has no form there (normalised origins never hold one).
std::string reg_string(const std::string &value)
{
    std::string quoted = "\"";
    for (const char ch : value) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            throw SettingProblem(tools::tr("a value for the registry holds a control character"));
        if (ch == '"' || ch == '\\')
            quoted += '\\';
        quoted += ch;
    }
    return quoted + "\"";
}

// Lines end in CR LF, as the registry editor writes them.
std::string chromium_reg(const PolicyHome &home, const std::vector<std::string> &origins)
{
    std::string text = "Windows Registry Editor Version 5.00\r\n";
    text += std::string("\r\n; velk-serve --browser-policy ") + home.name +
            ": the pages of these origins may reach velk-serve on this computer.\r\n"
            "; Sets the values 1, 2, ...: merge by hand where the list has entries already.\r\n";
    for (const char *policy : kLocalNetworkPolicies) {
        text +=
            std::string("\r\n[HKEY_LOCAL_MACHINE\\") + home.registryKey + "\\" + policy + "]\r\n";
        for (std::size_t i = 0; i < origins.size(); ++i)
            text += reg_string(std::to_string(i + 1)) + "=" + reg_string(origins[i]) + "\r\n";
    }
    return text;
}

} // namespace

std::optional<Browser> parse_browser(std::string_view name)
{
    for (const PolicyHome &home : kPolicyHomes)
        if (name == home.name)
            return home.browser;
    if (name == "firefox")
        return Browser::firefox;
    return std::nullopt;
}

PolicyFormat default_policy_format(Browser browser)
{
#ifdef _WIN32
    return browser == Browser::firefox ? PolicyFormat::json : PolicyFormat::reg;
#else
    (void)browser;
    return PolicyFormat::json;
#endif
}

std::string browser_policy(Browser browser, PolicyFormat format,
                           const std::vector<std::string> &origins)
{
    if (origins.empty())
        throw SettingProblem(
            tools::tr("no origin is allowed: nothing for the browser to let through "
                      "(--allow-origin, or allow_origin in the configuration file)"));
    if (browser == Browser::firefox) {
        if (format == PolicyFormat::reg)
            throw SettingProblem(
                tools::tr("Firefox takes its policy as policies.json: --policy-format json"));
        return firefox_json(origins);
    }
    return format == PolicyFormat::reg ? chromium_reg(home_of(browser), origins)
                                       : chromium_json(origins);
}

} // namespace velk::serve
