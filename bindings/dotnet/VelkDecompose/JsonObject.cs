using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace VelkDecompose
{
    // A JSON object with its members in order, written as the tools write
    // theirs: two-space indents, "key": value, strings with quote, backslash
    // and control characters escaped and everything else, non-ASCII text
    // included, as it is. Values are strings, integers, null or objects.
    internal sealed class JsonObject
    {
        private readonly List<KeyValuePair<string, object>> members = new List<KeyValuePair<string, object>>();

        internal JsonObject Add(string key, object value)
        {
            members.Add(new KeyValuePair<string, object>(key, value));
            return this;
        }

        public override string ToString()
        {
            var json = new StringBuilder(2048);
            Write(json, this, 0);
            return json.ToString();
        }

        private static void Write(StringBuilder json, object value, int depth)
        {
            var inner = value as JsonObject;
            var text = value as string;
            if (inner != null)
                WriteObject(json, inner, depth);
            else if (text != null)
                WriteString(json, text);
            else if (value == null)
                json.Append("null");
            else
                json.Append(System.Convert.ToString(value, CultureInfo.InvariantCulture));
        }

        private static void WriteObject(StringBuilder json, JsonObject value, int depth)
        {
            if (value.members.Count == 0)
            {
                json.Append("{}");
                return;
            }
            json.Append('{');
            for (int i = 0; i < value.members.Count; i++)
            {
                json.Append(i == 0 ? "\n" : ",\n").Append(' ', 2 * (depth + 1));
                WriteString(json, value.members[i].Key);
                json.Append(": ");
                Write(json, value.members[i].Value, depth + 1);
            }
            json.Append('\n').Append(' ', 2 * depth).Append('}');
        }

        private static void WriteString(StringBuilder json, string text)
        {
            json.Append('"');
            foreach (char ch in text)
                AppendEscaped(json, ch);
            json.Append('"');
        }

        private static void AppendEscaped(StringBuilder json, char ch)
        {
            switch (ch)
            {
                case '"':
                    json.Append("\\\"");
                    break;
                case '\\':
                    json.Append("\\\\");
                    break;
                case '\b':
                    json.Append("\\b");
                    break;
                case '\f':
                    json.Append("\\f");
                    break;
                case '\n':
                    json.Append("\\n");
                    break;
                case '\r':
                    json.Append("\\r");
                    break;
                case '\t':
                    json.Append("\\t");
                    break;
                default:
                    if (ch < ' ')
                        json.Append("\\u").Append(((int)ch).ToString("x4", CultureInfo.InvariantCulture));
                    else
                        json.Append(ch);
                    break;
            }
        }
    }
}
