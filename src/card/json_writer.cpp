/*
 * Writes JSON straight into one growing string, with no tree behind it. Commas and line breaks
 * hang on depth_ and empty_, which key(), begin_object() and end_object() keep up to date; the
 * value calls only append. Callers must therefore pair the object calls and write one value after
 * each key, as the writer does not check this.
 */
#include "json_writer.hpp"

#include <cstdio>

namespace velk::card {

void JsonWriter::indent(int depth)
{
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void JsonWriter::begin_object()
{
    out_ += '{';
    ++depth_;
    empty_ = true;
}

void JsonWriter::end_object()
{
    --depth_;
    // An object without members stays "{}" even when indented.
    if (pretty_ && !empty_)
        indent(depth_);
    out_ += '}';
    // The object just closed is itself a member of the one around it, so a comma is due before the
    // next key.
    empty_ = false;
}

void JsonWriter::key(std::string_view name)
{
    if (!empty_)
        out_ += ',';
    if (pretty_)
        indent(depth_);
    empty_ = false;
    string(name);
    out_ += pretty_ ? ": " : ":";
}

void JsonWriter::string(std::string_view utf8)
{
    out_ += '"';
    for (const char ch : utf8) {
        switch (ch) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\b':
            out_ += "\\b";
            break;
        case '\f':
            out_ += "\\f";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(ch));
                out_ += escape;
            } else {
                // UTF-8 as it is: the card's text is valid UTF-8 by
                // construction (ucs2_utf8.hpp).
                out_ += ch;
            }
        }
    }
    out_ += '"';
}

void JsonWriter::number(long value) { out_ += std::to_string(value); }

void JsonWriter::boolean(bool value) { out_ += value ? "true" : "false"; }

void JsonWriter::null() { out_ += "null"; }

std::string JsonWriter::finish()
{
    if (pretty_)
        out_ += '\n';
    // Moves the text out, so the writer is finished with after this call.
    return std::move(out_);
}

} // namespace velk::card
