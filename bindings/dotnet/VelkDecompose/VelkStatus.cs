using System;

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

        // What a status means is the card core's word (velk_card_status_text),
        // the text the tools and velk-serve print. The first core loaded
        // answers for every exception after it: each core has the same one table.
        private static readonly object CoreLock = new object();
        private static volatile CoreFunctions core;

        /// <summary>
        /// What <paramref name="status"/> means, in the words of the tools (the
        /// card core's text); "reader status" for a value of the reader library
        /// that they do not know. With no library loaded yet, this loads
        /// <see cref="VelkLibrary.Default"/>.
        /// </summary>
        /// <exception cref="System.DllNotFoundException">No library was loaded and none can be.</exception>
        public static string MeaningOf(int status)
        {
            if (core == null)
                GC.KeepAlive(VelkLibrary.Default);
            return LoadedMeaningOf(status);
        }

        // Lets `loaded` answer for the meanings, unless a core does already.
        internal static void UseCore(CoreFunctions loaded)
        {
            lock (CoreLock)
            {
                if (core == null)
                    core = loaded;
            }
        }

        // The loaded core's text for `status`, or null while no core is loaded.
        internal static string LoadedMeaningOf(int status)
        {
            CoreFunctions loaded = core;
            return loaded == null ? null : loaded.StatusTextOf(status);
        }
    }
}
