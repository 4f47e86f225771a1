// Changing some settings of an administrator's configuration file: the
// keys named are rewritten wherever and however they stand, everything
// else stays as it was, comments included, and what the result means to
// the service is what was asked for.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config_edit.hpp"
#include "serve_config.hpp"
#include "serve_options.hpp"

namespace velk::test {
namespace {

using serve::SettingText;
using serve::with_settings;

struct EditCase {
    const char *name;
    const char *before;
    std::vector<SettingText> settings;
    const char *after;
};

const EditCase kEdits[] = {
    {"a key rewritten in place, comments kept",
     "# the counter PC\nlisten = \"127.0.0.1:47701\" # old\nlog_file = \"a.log\"\n",
     {{"listen", "\"127.0.0.1:8123\""}},
     "# the counter PC\nlisten = \"127.0.0.1:8123\"\nlog_file = \"a.log\"\n"},
    {"an array over several lines, with a bracket and a hash in a string",
     "allow_origin = [\n  \"http://a.example\", # first\n  \"http://b]#.example\",\n]\n"
     "poll_ms = 300\n",
     {{"allow_origin", "[\"http://c.example\"]"}},
     "allow_origin = [\"http://c.example\"]\npoll_ms = 300\n"},
    {"a key the file lacks goes before the first table",
     "poll_ms = 300\n\n[origins.\"http://a.example\"]\nitems = [\"adult\"]\nlisten = \"x\"\n",
     {{"listen", "\"127.0.0.1:9000\""}},
     "poll_ms = 300\n\nlisten = \"127.0.0.1:9000\"\n[origins.\"http://a.example\"]\nitems = "
     "[\"adult\"]\nlisten = \"x\"\n"},
    {"a quoted key, and one at the end of a file without a last line break",
     "\"reader_port\" = 3\nlog_file = \"a.log\"",
     {{"reader_port", "\"auto\""}, {"token_file", "\"token\""}},
     "reader_port = \"auto\"\nlog_file = \"a.log\"\ntoken_file = \"token\"\n"},
    {"a multi-line string left alone, CR LF kept",
     "log_file = '''\r\nx = 1\r\n'''\r\nlisten = \"a\"\r\n",
     {{"listen", "\"b\""}},
     "log_file = '''\r\nx = 1\r\n'''\r\nlisten = \"b\"\r\n"},
    {"an empty file", "", {{"listen", "\"127.0.0.1:1\""}}, "listen = \"127.0.0.1:1\"\n"},
    // An escaped quote ends no string: the brackets and the key after it
    // are the string's, and the line is kept whole.
    {"a value holding \\\" and brackets after it, kept as it is",
     "log_file = \"C:\\\\logs\\\"[a = 1\\\\\\\" listen = \\\"x\"\n"
     "audit_log = \"\"\"\\\"\"\" [\n]\"\"\"\nlisten = \"a\"\n",
     {{"listen", "\"b\""}},
     "log_file = \"C:\\\\logs\\\"[a = 1\\\\\\\" listen = \\\"x\"\n"
     "audit_log = \"\"\"\\\"\"\" [\n]\"\"\"\nlisten = \"b\"\n"},
};

TEST(ConfigEdit, RewritesTheKeysNamedAndKeepsTheRest)
{
    for (const EditCase &edit : kEdits) {
        SCOPED_TRACE(edit.name);
        EXPECT_EQ(with_settings(edit.before, edit.settings), edit.after);
    }
}

TEST(ConfigEdit, RefusesAFileWhoseLinesCannotBeToldApart)
{
    for (const char *text :
         {"allow_origin = [\"http://a.example\"\n", "listen = \"open\n", "just words\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(with_settings(text, {{"listen", "\"x\""}}), serve::SettingProblem);
    }
}

TEST(ConfigEdit, DropsTheTablesOfOriginsNoLongerAllowed)
{
    const std::string text = "allow_origin = [\"http://old.example\"]\n"
                             "[origins.\"https://keep.example\"]\nitems = [\"adult\"]\n\n"
                             "[origins.'https://gone.example']\nmasked = true\n"
                             "items = [\n  \"name\",\n]\n";
    EXPECT_EQ(serve::origin_tables(text),
              (std::vector<std::string>{"https://keep.example", "https://gone.example"}));
    EXPECT_EQ(serve::without_origin_tables(
                  text, [](const std::string &origin) { return origin == "https://keep.example"; }),
              "allow_origin = [\"http://old.example\"]\n"
              "[origins.\"https://keep.example\"]\nitems = [\"adult\"]\n\n");
}

// What the service makes of an edited file is what the edit asked for.
TEST(ConfigEdit, TheServiceReadsTheEditedSettings)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "velk-config-edit-test.toml";
    const std::string text = with_settings(
        "# kept\nlisten = \"127.0.0.1:1\"\npoll_ms = 300\n[origins.\"https://a.example\"]\n"
        "items = [\"adult\"]\n",
        {{"listen", "\"127.0.0.1:8123\""},
         {"allow_origin", "[" + serve::toml_string("http://b.example") + "]"},
         {"log_file", serve::toml_string("/var/log/velk \"x\"\\serve.log")}});
    std::ofstream(path, std::ios::binary) << text;
    serve::Options options;
    serve::read_config_file(path.string(), options);
    std::filesystem::remove(path);
    EXPECT_EQ(options.listen.port, 8123);
    EXPECT_EQ(options.pollInterval.count(), 300);
    EXPECT_EQ(options.allowedOrigins,
              (std::vector<std::string>{"http://b.example", "https://a.example"}));
    // The quotes and the backslash come through (on Windows the path
    // gains the file's drive).
    const std::string logFile = "/var/log/velk \"x\"\\serve.log";
    ASSERT_GE(options.logFile.size(), logFile.size());
    EXPECT_EQ(options.logFile.substr(options.logFile.size() - logFile.size()), logFile);
}

} // namespace
} // namespace velk::test
