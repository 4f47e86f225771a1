using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Globalization;
using System.Text;

namespace VelkDecompose
{
    /// <summary>
    /// A decoded card: its kind, every field of that kind as text, its dates,
    /// and the photo and fingerprint data when it was read from a reader.
    /// </summary>
    public sealed class Card
    {
        /// <summary>The text of <see cref="ValidUntil"/> on a card that does not expire.</summary>
        public const string LongTermText = "长期";

        private readonly string[] values;
        private readonly CardLayout.Kind layout;
        private IReadOnlyDictionary<string, string> fields;

        private Card(CardLayout.Kind layout, string[] values, byte[] photo, byte[] fingerprint)
        {
            this.layout = layout;
            this.values = values;
            Photo = photo;
            Fingerprint = fingerprint;
        }

        /// <summary>The kind of card.</summary>
        public CardKind Kind
        {
            get { return layout.Value; }
        }

        /// <summary>The kind's short name, as in velk-read --json: "resident-id", "residence-permit",
        /// "permanent-residence" or "permanent-residence-v2".</summary>
        public string KindKey
        {
            get { return layout.Key; }
        }

        /// <summary>The kind's readable name, for example "Resident identity card".</summary>
        public string KindName
        {
            get { return layout.Name; }
        }

        /// <summary>
        /// Every field of the card's kind under the keys of velk-read --json, as text with the
        /// card's trailing fill removed; gender and ethnic group as text. Keys missing from a kind
        /// are not there: use <see cref="FieldKeys"/> for the kind's keys in card order.
        /// </summary>
        public IReadOnlyDictionary<string, string> Fields
        {
            get { return fields ?? (fields = FieldDictionary()); }
        }

        /// <summary>The keys of <see cref="Fields"/> in the order of the card's record.</summary>
        public IReadOnlyList<string> FieldKeys
        {
            get { return layout.Keys; }
        }

        /// <summary>The holder's name: the Chinese name on a permanent residence card of the first layout.</summary>
        public string Name
        {
            get { return Field(Kind == CardKind.PermanentResidence ? "chinese_name" : "name"); }
        }

        /// <summary>The holder's gender as text: "男", "女", "未知" or "未说明".</summary>
        public string Gender
        {
            get { return Field("gender"); }
        }

        /// <summary>The holder's ethnic group, for example "汉"; null on every kind but the resident identity card.</summary>
        public string EthnicGroup
        {
            get { return Field("nation"); }
        }

        /// <summary>The identity number of a resident identity card or residence permit, the card number of a permanent residence card.</summary>
        public string Number
        {
            get { return Field("id_number") ?? Field("card_number"); }
        }

        /// <summary>The date of birth; null when the kind has no such field or its text is not a date.</summary>
        public DateTime? BirthDate
        {
            get { return DateOf(Field("birth_date")); }
        }

        /// <summary>The first day of validity; null when the kind has no such field or its text is not a date.</summary>
        public DateTime? ValidFrom
        {
            get { return DateOf(Field("valid_from")); }
        }

        /// <summary>
        /// The last day of validity; null for a long-term card (see <see cref="IsLongTerm"/>), when the kind
        /// has no such field or when its text is not a date.
        /// </summary>
        public DateTime? ValidUntil
        {
            get { return DateOf(Field("valid_until")); }
        }

        /// <summary>True when the card does not expire: its end of validity reads "长期".</summary>
        public bool IsLongTerm
        {
            get { return Field("valid_until") == LongTermText; }
        }

        /// <summary>The photo as a 102 x 126, 24-bit BMP file image of 38862 bytes; null for a decoded text block.</summary>
        public byte[] Photo { get; private set; }

        /// <summary>The fingerprint data of a card read with <see cref="ReadMode.WithFingerprint"/>; otherwise null.</summary>
        public byte[] Fingerprint { get; private set; }

        /// <summary>Decodes a 256-byte text block with <see cref="VelkLibrary.Default"/>; see <see cref="VelkLibrary.Decode"/>.</summary>
        public static Card Decode(byte[] textBlock)
        {
            return VelkLibrary.Default.Decode(textBlock);
        }

        /// <summary>
        /// The card as the JSON object that velk-read --json prints, with the same members in the same order and
        /// layout (two-space indents, no line break after the closing brace).
        /// </summary>
        public string ToJson()
        {
            var json = new StringBuilder(1024);
            json.Append("{\n");
            json.Append("  \"kind\": ").Append((int)Kind).Append(",\n");
            json.Append("  \"kind_key\": ").Append(JsonText.Quoted(KindKey)).Append(",\n");
            json.Append("  \"kind_name\": ").Append(JsonText.Quoted(KindName)).Append(",\n");
            json.Append("  \"status\": ").Append(VelkStatus.Ok).Append(",\n");
            json.Append("  \"status_text\": ").Append(JsonText.Quoted(VelkStatus.MeaningOf(VelkStatus.Ok))).Append(",\n");
            json.Append("  \"fields\": {");
            for (int i = 0; i < values.Length; i++)
                json.Append(i == 0 ? "\n" : ",\n").Append("    ").Append(JsonText.Quoted(layout.Fields[i].Key))
                    .Append(": ").Append(JsonText.Quoted(values[i]));
            json.Append("\n  }\n}");
            return json.ToString();
        }

        /// <summary>The card's kind and name, for logs.</summary>
        public override string ToString()
        {
            return KindName + ": " + Name;
        }

        internal static unsafe Card FromRecord(byte* record, byte[] photo, byte[] fingerprint)
        {
            int kind = record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24;
            CardLayout.Kind layout = CardLayout.Of((CardKind)kind);
            var values = new string[layout.Fields.Length];
            for (int i = 0; i < values.Length; i++)
                values[i] = DisplayText(record + layout.Fields[i].Offset, layout.Fields[i].Size);
            return new Card(layout, values, photo, fingerprint);
        }

        // A field as the tools show it: up to its first zero character, without
        // the trailing spaces that fill it. UCS-2 has no surrogates, so one in
        // the record is shown as U+FFFD.
        private static unsafe string DisplayText(byte* field, int size)
        {
            if (!BitConverter.IsLittleEndian)
                return DisplayText(ToHostOrder(field, size));
            return DisplayText((char*)field, size / 2);
        }

        private static unsafe string DisplayText(char* chars, int count)
        {
            int length = 0;
            while (length < count && chars[length] != '\0')
                length++;
            while (length > 0 && chars[length - 1] == ' ')
                length--;
            for (int i = 0; i < length; i++)
                if (IsSurrogate(chars[i]))
                    return WithoutSurrogates(chars, length);
            return new string(chars, 0, length);
        }

        private static unsafe string WithoutSurrogates(char* chars, int length)
        {
            var text = new char[length];
            for (int i = 0; i < length; i++)
                text[i] = IsSurrogate(chars[i]) ? '\uFFFD' : chars[i];
            return new string(text);
        }

        // char.IsSurrogate, written out: Mono calls it for every character.
        private static bool IsSurrogate(char ch)
        {
            return (ch & 0xF800) == 0xD800;
        }

        private static unsafe string DisplayText(char[] chars)
        {
            fixed (char* start = chars)
                return DisplayText(start, chars.Length);
        }

        // The record is little-endian whatever the machine.
        private static unsafe char[] ToHostOrder(byte* field, int size)
        {
            var chars = new char[size / 2];
            for (int i = 0; i < chars.Length; i++)
                chars[i] = (char)(field[2 * i] | field[2 * i + 1] << 8);
            return chars;
        }

        private static DateTime? DateOf(string text)
        {
            DateTime date;
            if (text != null && text.Length == 8 &&
                DateTime.TryParseExact(text, "yyyyMMdd", CultureInfo.InvariantCulture, DateTimeStyles.None, out date))
                return date;
            return null;
        }

        // A field's text, or null when the kind has no such field; a kind has
        // at most fourteen, so a look along them beats building a dictionary.
        private string Field(string key)
        {
            for (int i = 0; i < values.Length; i++)
                if (layout.Fields[i].Key == key)
                    return values[i];
            return null;
        }

        private IReadOnlyDictionary<string, string> FieldDictionary()
        {
            var byKey = new Dictionary<string, string>(values.Length);
            for (int i = 0; i < values.Length; i++)
                byKey.Add(layout.Fields[i].Key, values[i]);
            return new ReadOnlyDictionary<string, string>(byKey);
        }
    }
}
