using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Text;

namespace VelkDecompose
{
    /// <summary>
    /// A decoded card: its kind, every field of that kind as text, its dates,
    /// and the photo and fingerprint data when it was read from a reader.
    /// </summary>
    public sealed class Card
    {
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

        /// <summary>
        /// The date of birth; null when its text is not a date. The second permanent-residence layout has no
        /// date field: its birth date is characters 7 to 14 of its card number.
        /// </summary>
        public DateTime? BirthDate
        {
            get { return CardChecks.DatesOf(this).Birth.Date; }
        }

        /// <summary>
        /// The first day of validity; null when its text is not a date. On the second permanent-residence layout
        /// it is the first 8 characters of <c>block2</c>.
        /// </summary>
        public DateTime? ValidFrom
        {
            get { return CardChecks.DatesOf(this).ValidFrom.Date; }
        }

        /// <summary>
        /// The last day of validity; null for a long-term card (see <see cref="IsLongTerm"/>) and when its text
        /// is not a date. On the second permanent-residence layout it is characters 9 to 16 of <c>block2</c>.
        /// </summary>
        public DateTime? ValidUntil
        {
            get { return CardChecks.DatesOf(this).ValidUntil.Date; }
        }

        /// <summary>True for a resident identity card that does not expire: its end of validity reads "长期".</summary>
        public bool IsLongTerm
        {
            get { return CardChecks.DatesOf(this).ValidUntil.LongTerm; }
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
        /// The advisory checks of the tools, in their order: the number's check character, the rebuilt previous
        /// number's check digit, the birth date, the gender and the region against the number, and the validity
        /// on <paramref name="today"/>. They only read the fields; a failed check is no error.
        /// </summary>
        /// <param name="today">The day the validity is judged on (its time of day is ignored).</param>
        public IReadOnlyList<CardCheck> Check(DateTime today)
        {
            return CardChecks.Check(this, today.Date);
        }

        /// <summary>The checks of <see cref="Check(DateTime)"/> on today's date on this computer.</summary>
        public IReadOnlyList<CardCheck> Check()
        {
            return Check(DateTime.Today);
        }

        /// <summary>Where <paramref name="today"/> falls in the card's validity.</summary>
        /// <param name="today">The day to judge (its time of day is ignored).</param>
        public CardValidity GetValidity(DateTime today)
        {
            return CardChecks.ValidityOf(this, today.Date);
        }

        /// <summary>Where today's date on this computer falls in the card's validity.</summary>
        public CardValidity GetValidity()
        {
            return GetValidity(DateTime.Today);
        }

        /// <summary>
        /// The card as the JSON object that <c>velk-read --json --today</c> prints for <paramref name="today"/>:
        /// the same members in the same order and layout (two-space indents, no line break after the closing
        /// brace): kind, status, fields, dates as YYYY-MM-DD, validity and checks.
        /// </summary>
        /// <param name="today">The day the validity and checks are judged on.</param>
        public string ToJson(DateTime today)
        {
            today = today.Date;
            var fieldsJson = new JsonObject();
            for (int i = 0; i < values.Length; i++)
                fieldsJson.Add(layout.Fields[i].Key, values[i]);
            CardChecks.CardDates dates = CardChecks.DatesOf(this);
            var checks = new JsonObject();
            foreach (CardCheck check in Check(today))
            {
                var parameters = new JsonObject();
                foreach (KeyValuePair<string, object> parameter in check.OrderedParams)
                    parameters.Add(parameter.Key, parameter.Value);
                checks.Add(check.Key, new JsonObject().Add("result", CardChecks.OutcomeKey(check.Outcome))
                                                      .Add("reason", check.Reason)
                                                      .Add("code", check.Code)
                                                      .Add("params", parameters));
            }
            return new JsonObject()
                .Add("kind", (int)Kind)
                .Add("kind_key", KindKey)
                .Add("kind_name", KindName)
                .Add("status", VelkStatus.Ok)
                .Add("status_text", VelkStatus.MeaningOf(VelkStatus.Ok))
                .Add("fields", fieldsJson)
                .Add("today", CardChecks.Iso(today))
                .Add("dates", new JsonObject()
                                  .Add("birth_date", IsoOrNull(dates.Birth.Date))
                                  .Add("valid_from", IsoOrNull(dates.ValidFrom.Date))
                                  .Add("valid_until", IsoOrNull(dates.ValidUntil.Date)))
                .Add("validity", ValidityJson(GetValidity(today)))
                .Add("checks", checks)
                .ToString();
        }

        /// <summary>The JSON of <see cref="ToJson(DateTime)"/> for today's date on this computer.</summary>
        public string ToJson()
        {
            return ToJson(DateTime.Today);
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

        // A card of `kind` with the given field texts, as the tools' JSON shows
        // them; every other field empty. The record is built as the library
        // would fill it, so the texts come back exactly as from a decode.
        internal static unsafe Card FromFields(CardKind kind, IEnumerable<KeyValuePair<string, string>> fields)
        {
            CardLayout.Kind layout = CardLayout.Of(kind);
            var record = new byte[CardLayout.RecordSize];
            record[0] = (byte)kind;
            foreach (KeyValuePair<string, string> field in fields)
            {
                CardLayout.Field place = Array.Find(layout.Fields, f => f.Key == field.Key);
                if (place == null)
                    throw new ArgumentException("no field '" + field.Key + "' on a " + layout.Key + " card");
                if (2 * field.Value.Length > place.Size)
                    throw new ArgumentException("'" + field.Value + "' is too long for field '" + field.Key + "'");
                Encoding.Unicode.GetBytes(field.Value, 0, field.Value.Length, record, place.Offset);
            }
            fixed (byte* bytes = record)
                return FromRecord(bytes, null, null);
        }

        // A field's text, empty when the kind has no such field.
        internal string Text(string key)
        {
            return Field(key) ?? "";
        }

        private static string IsoOrNull(DateTime? date)
        {
            return date == null ? null : CardChecks.Iso(date.Value);
        }

        private static JsonObject ValidityJson(CardValidity validity)
        {
            var json = new JsonObject().Add("state", CardChecks.ValidityKey(validity.State));
            switch (validity.State)
            {
                case ValidityState.Valid:
                    return json.Add("days_left", validity.Days);
                case ValidityState.Expired:
                    return json.Add("days_past", validity.Days);
                case ValidityState.NotYetValid:
                    return json.Add("days_until_start", validity.Days);
            }
            return json;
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
