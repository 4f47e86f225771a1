// The .reg file that --browser-policy prints: every value is quoted and
// escaped, so that whatever an origin held could not end its line and
// add or take away keys of its own (the origins are checked before, this
// is the writer's own guard).

#include <gtest/gtest.h>

#include <string>

#include "browser_policy.hpp"
#include "serve_options.hpp"

namespace velk::test {
namespace {

using serve::Browser;
using serve::PolicyFormat;

TEST(BrowserPolicyReg, QuotesAndBackslashesAreEscaped)
{
    const std::string reg =
        serve::browser_policy(Browser::edge, PolicyFormat::reg, {"http://[a\\b\"]"});
    EXPECT_NE(reg.find("\"1\"=\"http://[a\\\\b\\\"]\"\r\n"), std::string::npos) << reg;
}

TEST(BrowserPolicyReg, ALineBreakIsRefused)
{
    EXPECT_THROW(serve::browser_policy(Browser::chrome, PolicyFormat::reg,
                                       {"http://a\"\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE]"}),
                 serve::SettingProblem);
}

} // namespace
} // namespace velk::test
