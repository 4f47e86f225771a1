// The machine policy on top of the configuration: each value replaces
// its setting, checked as the file's key is, and is shown as the policy's;
// a bad value is refused naming the policy value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve_config.hpp"
#include "serve_options.hpp"
#include "serve_policy.hpp"

namespace velk::test {
namespace {

using serve::Options;
using serve::PolicyOrigins;
using serve::PolicySetting;
using serve::SettingSource;

// What a configuration file gave before the policy.
Options from_file()
{
    Options options;
    options.listen = {"::1", 8080};
    serve::add_origin_setting(options, "http://from.file");
    options.sources = {{"listen", SettingSource::file}, {"allow_origin", SettingSource::file}};
    return options;
}

TEST(MachinePolicy, EachValueReplacesItsSetting)
{
    Options options = from_file();
    serve::apply_policy(
        {{"Port", "port", std::int64_t{9000}},
         {"ReaderPort", "reader_port", std::string("auto")},
         {"AllowOrigins", "allow_origin",
          PolicyOrigins{{"https://Counter.Example", ""}, {"https://cafe.example", "adult,age"}}},
         {"PollInterval", "poll_ms", std::int64_t{500}},
         {"AuditLog", "audit_log", std::string("C:/ProgramData/VelkDecompose/audit.jsonl")}},
        options);
    // The port alone: the address stays the file's loopback one.
    EXPECT_EQ(serve::listen_text(options.listen), "[::1]:9000");
    EXPECT_EQ(options.readerPort, serve::kReaderPortAuto);
    // The policy's list replaces the file's, items and all.
    EXPECT_EQ(options.allowedOrigins,
              (std::vector<std::string>{"https://counter.example", "https://cafe.example"}));
    ASSERT_EQ(options.originPolicies.size(), 2U);
    EXPECT_FALSE(options.originPolicies[0].items.has_value());
    EXPECT_EQ(options.originPolicies[1].items, (std::vector<std::string>{"adult", "age"}));
    EXPECT_EQ(options.pollInterval.count(), 500);
    EXPECT_EQ(options.auditLog.value_or(""), "C:/ProgramData/VelkDecompose/audit.jsonl");
    for (const char *key :
         {"listen", "reader_port", "allow_origin", "masked_origins", "poll_ms", "audit_log"})
        EXPECT_EQ(options.sources[key], SettingSource::policy) << key;
    const std::string shown = serve::describe_settings(options);
    EXPECT_NE(shown.find("listen = \"[::1]:9000\"  # policy\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("token = \"not set\"  # default\n"), std::string::npos) << shown;
}

TEST(MachinePolicy, ABadValueIsRefusedNamingIt)
{
    struct Case {
        PolicySetting setting;
        const char *says;
    };
    const Case cases[] = {
        {{"Port", "port", std::int64_t{70000}}, "Port: 70000 is not a port from 1 to 65535"},
        {{"Port", "port", std::int64_t{0}}, "Port: 0 is not a port"},
        {{"ReaderPort", "reader_port", std::string("usb")}, "ReaderPort: 'usb' is not a port"},
        {{"PollInterval", "poll_ms", std::int64_t{50}}, "PollInterval: 50 is not a number"},
        {{"AllowOrigins", "allow_origin", PolicyOrigins{{"ftp://counter.example", ""}}},
         "AllowOrigins: "},
        {{"AllowOrigins", "allow_origin", PolicyOrigins{{"https://a.example", "colour"}}},
         "AllowOrigins: "},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.says);
        Options options = from_file();
        try {
            serve::apply_policy({each.setting}, options);
            ADD_FAILURE() << "accepted";
        } catch (const serve::ConfigError &error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("policy HKLM\\Software\\Policies\\VelkDecompose\\Serve\\", 0),
                      0U)
                << message;
            EXPECT_NE(message.find(each.says), std::string::npos) << message;
        }
    }
}

TEST(MachinePolicy, ASettingThisBuildDoesNotKnowIsLeftAlone)
{
    Options options = from_file();
    serve::apply_policy({{"Future", "future_setting", std::int64_t{1}}}, options);
    EXPECT_EQ(serve::describe_settings(options), serve::describe_settings(from_file()));
}

} // namespace
} // namespace velk::test
