#include "messages.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velk::tools {
namespace {

struct Message {
    const char *english;
    const char *text;
};

constexpr Message kChinese[] = {
#include "messages_zh_CN.inc"
    {nullptr, nullptr},
};

// Unset until the first text: the system's then, or what --lang chose.
std::atomic<int> g_language{-1};

bool starts_with(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

} // namespace

std::optional<Language> parse_language(std::string_view text)
{
    if (starts_with(text, "zh"))
        return Language::zh;
    if (starts_with(text, "en") || text == "C" || starts_with(text, "C.") || text == "POSIX")
        return Language::en;
    return std::nullopt;
}

Language system_language()
{
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::zh : Language::en;
#else
    // POSIX's order: the first of them that is set decides.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return parse_language(value).value_or(Language::en);
    }
    return Language::en;
#endif
}

Language language()
{
    int chosen = g_language.load();
    if (chosen < 0) {
        chosen = static_cast<int>(system_language());
        g_language.store(chosen);
    }
    return static_cast<Language>(chosen);
}

void set_language(Language chosen) { g_language.store(static_cast<int>(chosen)); }

const char *tr(const char *english)
{
    if (language() != Language::zh)
        return english;
    for (const Message *message = kChinese; message->english != nullptr; ++message)
        if (std::strcmp(message->english, english) == 0)
            return message->text;
    return english;
}

std::string trf(const char *english, std::initializer_list<std::string_view> values)
{
    const std::string_view text = tr(english);
    std::string out;
    out.reserve(text.size() + 64);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '{' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' &&
            text[i + 2] == '}') {
            const auto index = static_cast<std::size_t>(text[i + 1] - '0');
            if (index < values.size())
                out += *(values.begin() + index);
            i += 2;
            continue;
        }
        out += ch;
    }
    return out;
}

} // namespace velk::tools
