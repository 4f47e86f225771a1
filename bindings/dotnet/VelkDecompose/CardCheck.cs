using System.Collections.Generic;
using System.Collections.ObjectModel;

namespace VelkDecompose
{
    /// <summary>How a card check came out.</summary>
    public enum CheckOutcome
    {
        /// <summary>The card passes the check.</summary>
        Ok,

        /// <summary>The card fails the check; the reason says why.</summary>
        Failed,

        /// <summary>The check does not apply to this card.</summary>
        NotApplicable,
    }

    /// <summary>
    /// One of the advisory checks of a card, as the tools make them: they only read the decoded fields and
    /// change nothing.
    /// </summary>
    public sealed class CardCheck
    {
        internal CardCheck(string key, CheckOutcome outcome, string code, string reason, string title,
                           IList<KeyValuePair<string, object>> parameters)
        {
            Key = key;
            Title = title;
            Outcome = outcome;
            Code = code;
            Reason = reason;
            OrderedParams = new ReadOnlyCollection<KeyValuePair<string, object>>(parameters);
            var named = new Dictionary<string, object>();
            foreach (KeyValuePair<string, object> parameter in parameters)
                named.Add(parameter.Key, parameter.Value);
            Params = new ReadOnlyDictionary<string, object>(named);
        }

        /// <summary>
        /// The check's key in <see cref="Card.ToJson()"/>: "number_check", "previous_number_check", "birth_date",
        /// "gender", "region" or "validity".
        /// </summary>
        public string Key { get; private set; }

        /// <summary>The check's readable name, for example "Number check character".</summary>
        public string Title { get; private set; }

        /// <summary>How the check came out.</summary>
        public CheckOutcome Outcome { get; private set; }

        /// <summary>The reason in plain English words, or what was found; the tools' wording, for logs.</summary>
        public string Reason { get; private set; }

        /// <summary>
        /// What was found, stable and language-neutral ("check_character_ok", "expired", ...), to word the
        /// result in the application's language; tests/data/check_codes.json lists every code with its params.
        /// </summary>
        public string Code { get; private set; }

        /// <summary>
        /// The code's params: texts (<see cref="string"/>), counts (<see cref="int"/>) and dates as YYYY-MM-DD
        /// text; empty for a code without any. For example "until" and "days" of "expired".
        /// </summary>
        public IReadOnlyDictionary<string, object> Params { get; private set; }

        // The outcomes as the tools' JSON writes them, in the card core's order.
        private static readonly string[] OutcomeKeys = { "ok", "failed", "not_applicable" };

        // The params in the order the tools' JSON lists them.
        internal IReadOnlyList<KeyValuePair<string, object>> OrderedParams { get; private set; }

        /// <summary>The check as the tools list it: "Number check character: ok (check character '9')".</summary>
        public override string ToString()
        {
            return Title + ": " + OutcomeKeys[(int)Outcome] + " (" + Reason + ")";
        }
    }

    /// <summary>Where a day falls in the card's validity.</summary>
    public enum ValidityState
    {
        /// <summary>The card is valid on that day.</summary>
        Valid,

        /// <summary>The card's validity ended before that day.</summary>
        Expired,

        /// <summary>The card's validity starts after that day.</summary>
        NotYetValid,

        /// <summary>The card's validity dates are missing, no dates or out of order.</summary>
        Unknown,
    }

    /// <summary>Where a day falls in the card's validity, and how many days from its edge.</summary>
    public sealed class CardValidity
    {
        internal CardValidity(ValidityState state, int? days)
        {
            State = state;
            Days = days;
        }

        /// <summary>Where the day falls.</summary>
        public ValidityState State { get; private set; }

        /// <summary>
        /// <see cref="ValidityState.Valid"/>: the days left until the end date, 0 on the last valid day, null for
        /// a long-term card. <see cref="ValidityState.Expired"/>: the days since the end date.
        /// <see cref="ValidityState.NotYetValid"/>: the days until the start. <see cref="ValidityState.Unknown"/>:
        /// null.
        /// </summary>
        public int? Days { get; private set; }
    }
}
