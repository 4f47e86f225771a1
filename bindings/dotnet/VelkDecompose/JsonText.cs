using System.Globalization;
using System.Text;

namespace VelkDecompose
{
    // JSON strings as the tools write them: quote, backslash and control
    // characters escaped, everything else, non-ASCII text included, as is.
    internal static class JsonText
    {
        internal static string Quoted(string text)
        {
            var quoted = new StringBuilder(text.Length + 2);
            quoted.Append('"');
            foreach (char ch in text)
                AppendEscaped(quoted, ch);
            return quoted.Append('"').ToString();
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
                        json.Append("\\u").Append(((int)ch).ToString("X4", CultureInfo.InvariantCulture));
                    else
                        json.Append(ch);
                    break;
            }
        }
    }
}
