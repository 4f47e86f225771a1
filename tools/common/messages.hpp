// The tools' human text in the administrator's language: Chinese when the
// system's language is Chinese (LC_ALL, LC_MESSAGES or LANG on Linux, the
// user's display language on Windows) or --lang says so, English
// otherwise. The English text is the key (gettext's msgid); the Chinese
// is po/zh_CN.po's, compiled into the program at build time, so that
// every build finds it without a gettext runtime. What machines parse
// (codes, event numbers, JSON keys, metrics) never goes through here.
#ifndef VELK_TOOLS_MESSAGES_HPP
#define VELK_TOOLS_MESSAGES_HPP

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velk::tools {

enum class Language { en, zh };

// The system's language, as above.
Language system_language();

// "zh-CN", "zh", "zh_CN.UTF-8" (Chinese), "en", "C" (English); nothing for
// any other.
std::optional<Language> parse_language(std::string_view text);

// The language of every text from here on: the system's until set.
Language language();
void set_language(Language chosen);

// Marks a text for the catalogue where it is chosen, to be translated where
// it is shown (gettext's gettext_noop).
constexpr const char *translatable(const char *english) { return english; }

// `english` in the current language; English itself when the catalogue has
// no translation.
const char *tr(const char *english);

// tr(english) with {0}, {1}, ... replaced by `values`, in the order the
// language puts them.
std::string trf(const char *english, std::initializer_list<std::string_view> values);

} // namespace velk::tools

#endif
