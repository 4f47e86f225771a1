using System.Collections.Generic;

namespace VelkDecompose
{
    /// <summary>
    /// The status values of the library. Any other value comes from the
    /// reader library, passed through unchanged.
    /// </summary>
    public static class VelkStatus
    {
        /// <summary>144: success.</summary>
        public const int Ok = 144;

        /// <summary>159: the reader's card search found a card.</summary>
        public const int CardFound = 159;

        /// <summary>161: null argument, or read mode not 0 or 1.</summary>
        public const int Argument = 161;

        /// <summary>162: gender code not "0" to "3" or "9".</summary>
        public const int Gender = 162;

        /// <summary>163: nation code not "01" to "56".</summary>
        public const int Nation = 163;

        /// <summary>164: the previous card number cannot be rebuilt.</summary>
        public const int PreviousNumber = 164;

        /// <summary>165: the photo decoder library or its unpack function was not found.</summary>
        public const int DecoderMissing = 165;

        /// <summary>166: the photo decoder failed.</summary>
        public const int DecoderFailed = 166;

        /// <summary>128: the simulated reader's card search found no card.</summary>
        public const int NoCard = 128;

        /// <summary>129: the simulated reader had no card found to select.</summary>
        public const int NoCardToSelect = 129;

        // The tools' texts, word for word: the library's statuses and those of
        // the simulated reader that the tools are tested with.
        private static readonly KeyValuePair<int, string>[] Texts =
        {
            Text(Ok, "success"),
            Text(CardFound, "card found"),
            Text(Argument, "null argument or read mode not 0 or 1"),
            Text(Gender, "gender code not \"0\" to \"3\" or \"9\""),
            Text(Nation, "nation code not \"01\" to \"56\""),
            Text(PreviousNumber, "previous card number cannot be rebuilt"),
            Text(DecoderMissing, "photo decoder library or its unpack not found"),
            Text(DecoderFailed, "photo decoder failed"),
            Text(1, "port number not served by the reader"),
            Text(2, "port not open"),
            Text(3, "port already open"),
            Text(4, "baud rate not supported"),
            Text(5, "reader given a null buffer"),
            Text(6, "simulated card file unusable"),
            Text(65, "no card selected"),
            Text(NoCard, "no card on the reader"),
            Text(NoCardToSelect, "no card found to select"),
            Text(4099, "no reader answers (unplugged?)"),
        };

        /// <summary>
        /// What <paramref name="status"/> means, in the words of the tools; "reader status"
        /// for a value of the reader library that they do not know.
        /// </summary>
        public static string MeaningOf(int status)
        {
            foreach (KeyValuePair<int, string> text in Texts)
                if (text.Key == status)
                    return text.Value;
            return "reader status";
        }

        // Every status with a text of its own.
        internal static IEnumerable<int> Known
        {
            get
            {
                foreach (KeyValuePair<int, string> text in Texts)
                    yield return text.Key;
            }
        }

        private static KeyValuePair<int, string> Text(int status, string text)
        {
            return new KeyValuePair<int, string>(status, text);
        }
    }
}
