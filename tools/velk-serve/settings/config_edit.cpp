#include "config_edit.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "messages.hpp"
#include "serve_options.hpp"

namespace velk::serve {
namespace {

// A piece of the file: a key with its value, a table's header line, or a
// line of neither (blank, a comment). Lines are counted from 0; `last`
// is the last line the piece takes.
struct Piece {
    enum Kind { keyValue, table, other } kind = other;
    std::size_t first = 0;
    std::size_t last = 0;
    std::string name; // the key, or what the table's brackets hold
    bool topLevel = true;
};

std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A key or a part of a table's name without its quotes.
std::string unquoted(const std::string &text)
{
    std::string name = trimmed(text);
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front())
        return name.substr(1, name.size() - 2);
    return name;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

// Where the value that starts at `position` of `lines[line]` ends: the
// line on which its strings, arrays and inline tables are all closed.
std::size_t value_end(const std::vector<std::string> &lines, std::size_t line, std::size_t position)
{
    int depth = 0;
    std::optional<std::string> string; // the quote that opened the one we are in
    for (; line < lines.size(); ++line, position = 0) {
        const std::string &text = lines[line];
        for (std::size_t i = position; i < text.size(); ++i) {
            const char ch = text[i];
            if (string) {
                if (ch == '\\' && (*string)[0] == '"') {
                    ++i;
                } else if (text.compare(i, string->size(), *string) == 0) {
                    i += string->size() - 1;
                    string.reset();
                }
                continue;
            }
            if (ch == '#')
                break;
            if (ch == '"' || ch == '\'') {
                const std::string triple(3, ch);
                string = text.compare(i, 3, triple) == 0 ? triple : std::string(1, ch);
                i += string->size() - 1;
            } else if (ch == '[' || ch == '{') {
                ++depth;
            } else if (ch == ']' || ch == '}') {
                --depth;
            }
        }
        // A single-quoted string ends on its own line; an open one is an
        // error of the file, said below.
        if (string && string->size() == 1)
            break;
        if (depth <= 0 && !string)
            return line;
    }
    throw SettingProblem(
        tools::trf("line {0}: a string or an array is not closed", {std::to_string(line + 1)}));
}

std::vector<Piece> pieces_of(const std::vector<std::string> &lines)
{
    std::vector<Piece> pieces;
    bool topLevel = true;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        Piece piece;
        piece.first = piece.last = line;
        const std::string text = trimmed(lines[line]);
        if (text.empty() || text[0] == '#') {
            piece.kind = Piece::other;
        } else if (text[0] == '[') {
            piece.kind = Piece::table;
            const std::size_t close = text.rfind(']');
            piece.name = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            topLevel = false;
        } else {
            const std::size_t equals = lines[line].find('=');
            if (equals == std::string::npos)
                throw SettingProblem(
                    tools::trf("line {0}: not key = value", {std::to_string(line + 1)}));
            piece.kind = Piece::keyValue;
            piece.name = unquoted(lines[line].substr(0, equals));
            piece.last = value_end(lines, line, equals + 1);
            line = piece.last;
        }
        piece.topLevel = topLevel && piece.kind != Piece::table;
        pieces.push_back(piece);
    }
    return pieces;
}

// The origin of a table's name origins."ORIGIN", else nothing.
std::optional<std::string> origin_of_table(const std::string &name)
{
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || trimmed(name.substr(0, dot)) != "origins")
        return std::nullopt;
    return unquoted(name.substr(dot + 1));
}

std::string end_of_line(const std::vector<std::string> &lines)
{
    return !lines.empty() && lines.front().size() >= 2 &&
                   lines.front().compare(lines.front().size() - 2, 2, "\r\n") == 0
               ? "\r\n"
               : "\n";
}

} // namespace

std::string toml_string(const std::string &value)
{
    std::string out = "\"";
    for (const char ch : value) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(ch));
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

std::string with_settings(const std::string &text, const std::vector<SettingText> &settings)
{
    std::vector<std::string> lines = lines_of(text);
    if (!lines.empty() && lines.back().back() != '\n')
        lines.back() += '\n';
    const std::string eol = end_of_line(lines);
    const std::vector<Piece> pieces = pieces_of(lines);
    std::vector<std::string> out;
    std::vector<bool> written(settings.size(), false);
    const auto setting_line = [&](std::size_t index) {
        written[index] = true;
        return settings[index].first + " = " + settings[index].second + eol;
    };
    const auto append_missing = [&] {
        for (std::size_t i = 0; i < settings.size(); ++i)
            if (!written[i])
                out.push_back(setting_line(i));
    };
    bool tablesStarted = false;
    for (const Piece &piece : pieces) {
        if (piece.kind == Piece::table && !tablesStarted) {
            tablesStarted = true;
            append_missing();
        }
        const auto setting = std::find_if(settings.begin(), settings.end(), [&](const auto &s) {
            return piece.kind == Piece::keyValue && piece.topLevel && s.first == piece.name;
        });
        if (setting != settings.end()) {
            const auto index = static_cast<std::size_t>(setting - settings.begin());
            // A key given twice is the file's error, which the check after
            // the edit names; the edit writes the setting once.
            if (!written[index])
                out.push_back(setting_line(index));
            continue;
        }
        for (std::size_t line = piece.first; line <= piece.last; ++line)
            out.push_back(lines[line]);
    }
    if (!tablesStarted)
        append_missing();
    std::string result;
    for (const std::string &line : out)
        result += line;
    return result;
}

std::string without_origin_tables(const std::string &text,
                                  const std::function<bool(const std::string &)> &keep)
{
    const std::vector<std::string> lines = lines_of(text);
    std::string result;
    bool dropping = false;
    for (const Piece &piece : pieces_of(lines)) {
        if (piece.kind == Piece::table) {
            const std::optional<std::string> origin = origin_of_table(piece.name);
            dropping = origin && !keep(*origin);
        }
        if (dropping)
            continue;
        for (std::size_t line = piece.first; line <= piece.last; ++line)
            result += lines[line];
    }
    return result;
}

std::vector<std::string> origin_tables(const std::string &text)
{
    std::vector<std::string> origins;
    for (const Piece &piece : pieces_of(lines_of(text)))
        if (piece.kind == Piece::table)
            if (const std::optional<std::string> origin = origin_of_table(piece.name))
                origins.push_back(*origin);
    return origins;
}

} // namespace velk::serve
