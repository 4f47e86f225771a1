using System;
using System.Collections;
using System.Collections.Generic;

namespace VelkDecompose
{
    /// <summary>The card on a day in one word, as the card core sums up its validity and checks.</summary>
    public enum CardVerdict
    {
        /// <summary>Valid on the day, and every check holds.</summary>
        Valid,

        /// <summary>The validity's end has passed.</summary>
        Expired,

        /// <summary>The validity has not begun.</summary>
        NotYetValid,

        /// <summary>Within its validity, but a check failed.</summary>
        ChecksFailed,

        /// <summary>The validity cannot be told: its dates are missing, no dates or out of order.</summary>
        Unknown,
    }

    /// <summary>The languages of the card core's labels and names.</summary>
    public enum Language
    {
        /// <summary>English, as velk-read prints its labels.</summary>
        English = CoreFunctions.English,

        /// <summary>Simplified Chinese, as the card prints its labels.</summary>
        Chinese = CoreFunctions.Chinese,
    }

    /// <summary>How <see cref="Card.MaskText"/> masks a text, in the card core's order.</summary>
    public enum MaskStyle
    {
        /// <summary>A number: the first 6 and last 4 characters kept; one of 10 characters or fewer all hidden.</summary>
        Number,

        /// <summary>A name: the first character kept.</summary>
        Name,

        /// <summary>An address: the first 6 characters kept.</summary>
        Address,
    }

    // The checks by key, enumerated in the tools' order: six entries, so a
    // look along them is all a lookup needs.
    internal sealed class CheckResults : IReadOnlyDictionary<string, CardCheck>
    {
        private readonly CardCheck[] checks;

        internal CheckResults(CardCheck[] checks)
        {
            this.checks = checks;
        }

        public int Count
        {
            get { return checks.Length; }
        }

        public IEnumerable<string> Keys
        {
            get
            {
                foreach (CardCheck check in checks)
                    yield return check.Key;
            }
        }

        public IEnumerable<CardCheck> Values
        {
            get { return checks; }
        }

        public CardCheck this[string key]
        {
            get
            {
                CardCheck check;
                if (!TryGetValue(key, out check))
                    throw new KeyNotFoundException("no check '" + key + "'");
                return check;
            }
        }

        public bool ContainsKey(string key)
        {
            CardCheck check;
            return TryGetValue(key, out check);
        }

        public bool TryGetValue(string key, out CardCheck value)
        {
            value = Array.Find(checks, check => check.Key == key);
            return value != null;
        }

        public IEnumerator<KeyValuePair<string, CardCheck>> GetEnumerator()
        {
            foreach (CardCheck check in checks)
                yield return new KeyValuePair<string, CardCheck>(check.Key, check);
        }

        IEnumerator IEnumerable.GetEnumerator()
        {
            return GetEnumerator();
        }
    }
}
