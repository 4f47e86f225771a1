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
        // Initialised before CheckKeyList, which wraps it.
        internal static readonly string[] CheckKeys =
        {
            "number_check", "previous_number_check", "birth_date", "gender", "region", "validity",
        };

        /// <summary>Every check's key, in the order the tools list them (the card core's order).</summary>
        public static readonly IReadOnlyList<string> CheckKeyList = Array.AsReadOnly(CheckKeys);

        // The card core's numbers of the validity states (VELK_CARD_VALIDITY_UNKNOWN, ...).
        private static readonly ValidityState[] ValidityStates =
        {
            ValidityState.Unknown, ValidityState.Valid, ValidityState.Expired, ValidityState.NotYetValid,
        };

        private readonly string[] values;
        private readonly CardLayout.Kind layout;
        // The record the card core reads for every answer. A card decoded from
        // a text block keeps a copy of the block instead, a quarter of the
        // size, and decodes it again when the core is first asked: most
        // decoded cards are only read for their fields.
        private byte[] record;
        private readonly byte[] textBlock;
        private readonly VelkLibrary library;
        private IReadOnlyDictionary<string, string> fields;
        // The checks last asked for with their day: a card's checks on a day never change, so the
        // same day again is answered without the core judging the card again. One object, so
        // that a thread sees a day with its own checks.
        private DayChecks lastChecks;

        private sealed class DayChecks
        {
            internal readonly DateTime Day;
            internal readonly IReadOnlyDictionary<string, CardCheck> Checks;

            internal DayChecks(DateTime day, IReadOnlyDictionary<string, CardCheck> checks)
            {
                Day = day;
                Checks = checks;
            }
        }

        private Card(CardLayout.Kind layout, string[] values, byte[] record, byte[] textBlock, VelkLibrary library,
                     byte[] photo, byte[] fingerprint)
        {
            this.layout = layout;
            this.values = values;
            this.record = record;
            this.textBlock = textBlock;
            this.library = library;
            Photo = photo;
            Fingerprint = fingerprint;
        }

        private CoreFunctions Core
        {
            get { return (library ?? VelkLibrary.Default).Core; }
        }

        // Two threads that both decode the block again write equal records.
        private byte[] Record
        {
            get { return record ?? (record = (library ?? VelkLibrary.Default).DecodeRecord(textBlock)); }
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
            get { return DateOf(0); }
        }

        /// <summary>
        /// The first day of validity; null when its text is not a date. On the second permanent-residence layout
        /// it is the first 8 characters of <c>block2</c>.
        /// </summary>
        public DateTime? ValidFrom
        {
            get { return DateOf(1); }
        }

        /// <summary>
        /// The last day of validity; null for a long-term card (see <see cref="IsLongTerm"/>) and when its text
        /// is not a date. On the second permanent-residence layout it is characters 9 to 16 of <c>block2</c>.
        /// </summary>
        public DateTime? ValidUntil
        {
            get { return DateOf(2); }
        }

        /// <summary>True for a resident identity card that does not expire: its end of validity reads "长期".</summary>
        public bool IsLongTerm
        {
            get { return Core.DateOf(Record, 2)[0] == 1; }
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
        /// The tools' advisory checks of the card on <paramref name="today"/>, by key in the tools' order:
        /// number_check, previous_number_check, birth_date, gender, region, validity. They judge the card;
        /// they never change it.
        /// </summary>
        /// <param name="today">The day to judge the card on.</param>
        /// <returns>Every check, by its key; enumerated in the tools' order.</returns>
        public IReadOnlyDictionary<string, CardCheck> Checks(DateTime today)
        {
            DayChecks last = lastChecks;
            if (last == null || last.Day != today.Date)
                lastChecks = last = new DayChecks(today.Date, new CheckResults(Core.ChecksOf(Record, today.Date)));
            return last.Checks;
        }

        /// <summary>The checks on this computer's date (<see cref="DateTime.Today"/>).</summary>
        /// <returns>Every check, by its key; enumerated in the tools' order.</returns>
        public IReadOnlyDictionary<string, CardCheck> Checks()
        {
            return Checks(DateTime.Today);
        }

        /// <summary>Where <paramref name="today"/> falls in the card's validity.</summary>
        /// <param name="today">The day to judge the card on.</param>
        /// <returns>The state and its count of days.</returns>
        public CardValidity Validity(DateTime today)
        {
            int[] validity = Core.ValidityOf(Record, today.Date);
            return new CardValidity(ValidityStates[validity[0]], validity[1] != 0 ? validity[2] : (int?)null);
        }

        /// <summary>The validity on this computer's date (<see cref="DateTime.Today"/>).</summary>
        /// <returns>The state and its count of days.</returns>
        public CardValidity Validity()
        {
            return Validity(DateTime.Today);
        }

        /// <summary>
        /// The card on <paramref name="today"/> in one word: valid (and every check holds), expired, not
        /// yet valid, a check failed, or its validity unknown.
        /// </summary>
        /// <param name="today">The day to judge the card on.</param>
        /// <returns>The verdict.</returns>
        public CardVerdict Verdict(DateTime today)
        {
            return (CardVerdict)Core.VerdictOf(Record, today.Date)[0];
        }

        /// <summary>The verdict on this computer's date (<see cref="DateTime.Today"/>).</summary>
        /// <returns>The verdict.</returns>
        public CardVerdict Verdict()
        {
            return Verdict(DateTime.Today);
        }

        /// <summary>The label of a field of the card's kind.</summary>
        /// <param name="key">A key of <see cref="Fields"/>, such as "id_number".</param>
        /// <param name="language">Chinese ("公民身份号码") or English ("Identity number").</param>
        /// <returns>The label.</returns>
        /// <exception cref="ArgumentException">The card's kind has no such field.</exception>
        public string Label(string key, Language language = Language.Chinese)
        {
            if (key == null)
                throw new ArgumentNullException("key");
            string label = Core.FieldLabelOf(Kind, key, (int)language);
            if (label == null)
                throw new ArgumentException("no field '" + key + "' on a " + KindKey + " card", "key");
            return label;
        }

        /// <summary>The name of the card's kind in a language: "居民身份证", "Resident identity card", ...</summary>
        /// <param name="language">Chinese or English.</param>
        /// <returns>The name.</returns>
        public string KindLabel(Language language = Language.Chinese)
        {
            return Core.KindNameOf(Kind, (int)language);
        }

        /// <summary>
        /// The card as the JSON object that <c>velk-read --json --today</c> prints for
        /// <paramref name="today"/>, line for line.
        /// </summary>
        /// <param name="today">The day the checks and the validity are for.</param>
        /// <returns>Indented JSON text, without a line break at its end.</returns>
        public string ToJson(DateTime today)
        {
            return Core.JsonOf(Record, today.Date, null, false);
        }

        /// <summary>
        /// Part of the card, masked or not, as JSON: what <c>velk-read --json --fields ITEMS [--mask]</c>
        /// prints, and what velk-serve hands out under a policy. Kind, status and day always; of the rest
        /// only the items listed. Masking keeps the first 6 and last 4 characters of a number, the first
        /// of a name, the first 6 of an address, and masks or withholds what would rebuild them.
        /// </summary>
        /// <param name="today">The day the checks and the validity are for.</param>
        /// <param name="items">Field keys and parts: "name", "id_number", "dates", "validity", "checks", "age", "adult", ...</param>
        /// <param name="mask">Whether to mask numbers, names and addresses.</param>
        /// <returns>Indented JSON text, without a line break at its end.</returns>
        /// <exception cref="ArgumentException">An item is unknown or empty.</exception>
        public string ToJson(DateTime today, IEnumerable<string> items, bool mask)
        {
            if (items == null)
                throw new ArgumentNullException("items");
            return Core.JsonOf(Record, today.Date, string.Join(",", items), mask);
        }

        /// <summary>The card's JSON on this computer's date (<see cref="DateTime.Today"/>).</summary>
        /// <returns>Indented JSON text, without a line break at its end.</returns>
        public string ToJson()
        {
            return ToJson(DateTime.Today);
        }

        /// <summary>
        /// A text masked as <c>velk-read --mask</c> and velk-serve mask a value of <paramref name="style"/>.
        /// </summary>
        /// <param name="text">The text.</param>
        /// <param name="style">Number (first 6 and last 4 characters kept), name (the first kept) or address (the first 6 kept).</param>
        /// <returns>The text with one '*' for each character hidden.</returns>
        public static string MaskText(string text, MaskStyle style)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            return VelkLibrary.Default.Core.Mask((int)style, text);
        }

        /// <summary>The card's kind and name, for logs.</summary>
        public override string ToString()
        {
            return KindName + ": " + Name;
        }

        // A card of the record the library wrote into `record`, which the card
        // keeps: the card core reads it for every answer.
        internal static unsafe Card FromRecord(byte[] record, byte[] photo, byte[] fingerprint, VelkLibrary library)
        {
            int kind = record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24;
            CardLayout.Kind layout = CardLayout.Of((CardKind)kind);
            var values = new string[layout.Fields.Length];
            fixed (byte* start = record)
                for (int i = 0; i < values.Length; i++)
                    values[i] = DisplayText(start + layout.Fields[i].Offset, layout.Fields[i].Size);
            return new Card(layout, values, record, null, library, photo, fingerprint);
        }

        // A card of the record the library decoded from `textBlock` into
        // `record`, which lasts only as long as this call.
        internal static unsafe Card FromTextBlock(byte[] textBlock, byte* record, VelkLibrary library)
        {
            int kind = record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24;
            CardLayout.Kind layout = CardLayout.Of((CardKind)kind);
            var values = new string[layout.Fields.Length];
            for (int i = 0; i < values.Length; i++)
                values[i] = DisplayText(record + layout.Fields[i].Offset, layout.Fields[i].Size);
            var copy = new byte[CardLayout.TextBlockSize];
            Buffer.BlockCopy(textBlock, 0, copy, 0, copy.Length); // Mono's Clone takes longer
            return new Card(layout, values, null, copy, library, null, null);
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

        // A card of `kind` whose record holds the given field texts and nothing
        // else, as the shared tables of cases give cards.
        internal static unsafe Card FromFields(CardKind kind, IEnumerable<KeyValuePair<string, string>> fields,
                                               VelkLibrary library)
        {
            var record = new byte[CardLayout.RecordSize];
            record[0] = (byte)kind;
            foreach (KeyValuePair<string, string> field in fields)
            {
                int status = library.Core.Set(record, field.Key, field.Value);
                if (status != VelkStatus.Ok)
                    throw new ArgumentException("a " + CardLayout.Of(kind).Key + " card has no field '" + field.Key +
                                                "' that holds '" + field.Value + "' (status " + status + ")");
            }
            return FromRecord(record, null, null, library);
        }

        private DateTime? DateOf(int which)
        {
            int[] date = Core.DateOf(Record, which);
            return date[0] == 0 ? new DateTime(date[1], date[2], date[3]) : (DateTime?)null;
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
