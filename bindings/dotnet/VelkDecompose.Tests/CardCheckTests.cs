using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // The card checks against the table of cases that every interface of the
    // tools shares (tests/data/card_checks.json): the card built from its
    // kind and field texts, checked against the case's day.
    [TestFixture]
    public class CardCheckTests
    {
        private static readonly string CasesFile =
            Path.Combine(Tools.RepositoryDir, "tests", "data", "card_checks.json");

        private static Dictionary<string, object> table;

        private static Dictionary<string, object> Table
        {
            get { return table ?? (table = Tools.ParseJson(File.ReadAllText(CasesFile))); }
        }

        public sealed class Case
        {
            public Dictionary<string, object> Data;

            public override string ToString()
            {
                return (string)Data["name"];
            }
        }

        public static IEnumerable<Case> Cases
        {
            get { return ((object[])Table["cases"]).Select(c => new Case { Data = (Dictionary<string, object>)c }); }
        }

        private static Card CardOf(Case test)
        {
            var kind = CardLayout.Kinds.Single(k => k.Key == (string)test.Data["kind"]).Value;
            var fields = ((Dictionary<string, object>)test.Data["fields"])
                .Select(f => new KeyValuePair<string, string>(f.Key, (string)f.Value));
            return Card.FromFields(kind, fields);
        }

        private static DateTime TodayOf(Case test)
        {
            return DateTime.ParseExact((string)test.Data["today"], "yyyy-MM-dd", null);
        }

        [TestCaseSource("Cases")]
        public void ChecksComeOutAsTheCaseSays(Case test)
        {
            IReadOnlyList<CardCheck> checks = CardOf(test).Check(TodayOf(test));
            CollectionAssert.AreEqual((object[])Table["checks"], checks.Select(c => c.Key).ToArray());
            var expected = (Dictionary<string, object>)test.Data["expect"];
            foreach (CardCheck check in checks)
            {
                var expect = (Dictionary<string, object>)expected[check.Key];
                Assert.AreEqual(expect["result"], OutcomeKey(check.Outcome), check.Key + ": " + check.Reason);
                Assert.AreEqual(expect["code"], check.Code, check.Key);
                CollectionAssert.AreEquivalent((Dictionary<string, object>)expect["params"], check.Params, check.Key);
                object contains;
                if (expect.TryGetValue("reason_contains", out contains))
                    foreach (string part in (object[])contains)
                        StringAssert.Contains(part, check.Reason, check.Key);
            }
        }

        [TestCaseSource("Cases")]
        public void ValidityAndDatesAreWhatTheToolsPrint(Case test)
        {
            Card card = CardOf(test);
            DateTime today = TodayOf(test);
            var json = Tools.ParseJson(card.ToJson(today));
            object validity, dates;
            if (test.Data.TryGetValue("validity", out validity))
            {
                CollectionAssert.AreEqual((Dictionary<string, object>)validity,
                                          (Dictionary<string, object>)json["validity"]);
                CardValidity ours = card.GetValidity(today);
                Assert.AreEqual(((Dictionary<string, object>)validity)["state"], StateKey(ours.State));
            }
            if (test.Data.TryGetValue("dates", out dates))
            {
                var expected = (Dictionary<string, object>)dates;
                CollectionAssert.AreEqual(expected, (Dictionary<string, object>)json["dates"]);
                Assert.AreEqual(expected["birth_date"], Iso(card.BirthDate));
                Assert.AreEqual(expected["valid_from"], Iso(card.ValidFrom));
                Assert.AreEqual(expected["valid_until"], Iso(card.ValidUntil));
            }
        }

        [Test]
        public void CountryTableIsIsoCodes()
        {
            var countries = (object[])Tools.ParseJson(File.ReadAllText("/usr/share/iso-codes/json/iso_3166-1.json"))["3166-1"];
            var theirs = countries.Cast<Dictionary<string, object>>()
                                  .Select(c => c["alpha_3"] + " " + int.Parse((string)c["numeric"]) + " " + c["name"])
                                  .OrderBy(c => c, StringComparer.Ordinal);
            var ours = Countries.All.Select(c => c.Alpha3 + " " + c.Numeric + " " + c.Name);
            CollectionAssert.AreEqual(theirs.ToArray(), ours.ToArray());
        }

        [Test]
        public void ChecksHaveTheToolsTitles()
        {
            CollectionAssert.AreEqual(
                new[] { "Number check character", "Previous number check", "Birth date", "Gender", "Region", "Validity" },
                Card.Decode(Moxsim.TextBlockOf(Tools.Sample("resident-id"))).Check().Select(c => c.Title).ToArray());
        }

        private static string OutcomeKey(CheckOutcome outcome)
        {
            return outcome == CheckOutcome.Ok ? "ok" : outcome == CheckOutcome.Failed ? "failed" : "not_applicable";
        }

        private static string StateKey(ValidityState state)
        {
            switch (state)
            {
                case ValidityState.Valid:
                    return "valid";
                case ValidityState.Expired:
                    return "expired";
                case ValidityState.NotYetValid:
                    return "not_yet_valid";
            }
            return "unknown";
        }

        private static string Iso(DateTime? date)
        {
            return date == null ? null : date.Value.ToString("yyyy-MM-dd");
        }
    }
}
