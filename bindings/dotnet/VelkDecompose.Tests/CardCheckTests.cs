using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // The card core through the binding: the checks against the table of
    // cases that every interface shares (tests/data/card_checks.json; the
    // codes against check_codes.json), masking and cut-down answers against
    // card_masks.json and velk-read, labels and the verdict.
    [TestFixture]
    public class CardCheckTests
    {
        private static readonly string DataDir = Path.Combine(Tools.RepositoryDir, "tests", "data");
        private static readonly DateTime Today = new DateTime(2026, 12, 23);

        private static Dictionary<string, object> table;
        private static Dictionary<string, object> codes;
        private static Dictionary<string, object> masks;

        private static Dictionary<string, object> Read(string name)
        {
            return Tools.ParseJson(File.ReadAllText(Path.Combine(DataDir, name)));
        }

        private static Dictionary<string, object> Table
        {
            get { return table ?? (table = Read("card_checks.json")); }
        }

        private static Dictionary<string, object> Codes
        {
            get { return codes ?? (codes = (Dictionary<string, object>)Read("check_codes.json")["codes"]); }
        }

        private static Dictionary<string, object> Masks
        {
            get { return masks ?? (masks = Read("card_masks.json")); }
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
            return VelkLibrary.Default.CardOf(kind, fields);
        }

        private static DateTime TodayOf(Case test)
        {
            return DateTime.ParseExact((string)test.Data["today"], "yyyy-MM-dd", null);
        }

        [TestCaseSource("Cases")]
        public void ChecksComeOutAsTheCaseSays(Case test)
        {
            IReadOnlyDictionary<string, CardCheck> checks = CardOf(test).Checks(TodayOf(test));
            CollectionAssert.AreEqual((object[])Table["checks"], checks.Keys.ToArray());
            CollectionAssert.AreEqual((object[])Table["checks"], Card.CheckKeyList);
            var expected = (Dictionary<string, object>)test.Data["expect"];
            foreach (CardCheck check in checks.Values)
            {
                // As check_codes.json lists the code: its check, its result, its params and their types.
                var listed = (Dictionary<string, object>)Codes[check.Code];
                CollectionAssert.Contains((object[])listed["checks"], check.Key);
                CollectionAssert.Contains((object[])listed["results"], OutcomeKey(check.Outcome), check.Key);
                var parameters = (Dictionary<string, object>)listed["params"];
                CollectionAssert.AreEquivalent(parameters.Keys, check.Params.Keys, check.Key);
                foreach (KeyValuePair<string, object> parameter in check.Params)
                    Assert.AreEqual((string)((Dictionary<string, object>)parameters[parameter.Key])["type"] == "integer",
                                    parameter.Value is int, check.Key + " " + parameter.Key);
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
                CardValidity ours = card.Validity(today);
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

        public static IEnumerable<object[]> MaskedValues
        {
            get { return ((object[])Masks["values"]).Cast<Dictionary<string, object>>().Select(v => new object[] { v["style"], v["value"], v["masked"] }); }
        }

        [TestCaseSource("MaskedValues")]
        public void MaskedValue(string style, string value, string masked)
        {
            var styles = new Dictionary<string, MaskStyle> { { "number", MaskStyle.Number }, { "name", MaskStyle.Name }, { "address", MaskStyle.Address } };
            Assert.AreEqual(masked, Card.MaskText(value, styles[style]));
        }

        private static Card ReadSample(string name)
        {
            Moxsim.Reset();
            Assert.AreEqual(VelkStatus.Ok, Moxsim.LoadCardFile(Tools.Sample(name)));
            using (var reader = new CardReader())
            {
                Assert.IsTrue(reader.FindCard());
                return reader.Read();
            }
        }

        private static string[] Strings(object list)
        {
            return ((object[])list).Cast<string>().ToArray();
        }

        [Test]
        public void MaskedFieldsOfEachSampleCard()
        {
            foreach (KeyValuePair<string, object> sample in (Dictionary<string, object>)Masks["cards"])
            {
                string json = ReadSample(sample.Key).ToJson(Today, Strings(Masks["items"]), true);
                var masked = Tools.ParseJson(json);
                CollectionAssert.AreEquivalent((Dictionary<string, object>)sample.Value,
                                               (Dictionary<string, object>)masked["fields"], sample.Key);
                CollectionAssert.AreEquivalent(new[] { "kind", "kind_key", "kind_name", "status", "status_text", "fields", "today" },
                                               masked.Keys, sample.Key);
            }
        }

        public static IEnumerable<Case> Answers
        {
            get { return ((object[])Masks["answers"]).Select(c => new Case { Data = (Dictionary<string, object>)c }); }
        }

        [TestCaseSource("Answers")]
        public void AnswersGiveAwayNothingTheyLeaveOut(Case test)
        {
            var sample = (string)test.Data["card"];
            Card card = ReadSample(sample);
            string[] items = Strings(test.Data["items"]);
            var mask = (bool)test.Data["mask"];
            string json = card.ToJson(Today, items, mask);
            string printed = Tools.RunOk("velk-read", "--json --today 2026-12-23 --fields " + string.Join(",", items) +
                                         (mask ? " --mask" : ""), new Dictionary<string, string> { { "MOXSIM_CARD", Tools.Sample(sample) } });
            Assert.AreEqual(printed, json + "\n");
            var answer = Tools.ParseJson(json);
            var whole = (Dictionary<string, object>)Tools.ParseJson(card.ToJson(Today))["checks"];
            foreach (string part in new[] { "fields", "dates" })
                if (test.Data.ContainsKey(part))
                    CollectionAssert.AreEquivalent((Dictionary<string, object>)test.Data[part], (Dictionary<string, object>)answer[part], part);
            foreach (KeyValuePair<string, object> wanted in (Dictionary<string, object>)test.Data["checks"])
            {
                var check = (Dictionary<string, object>)((Dictionary<string, object>)answer["checks"])[wanted.Key];
                var real = (Dictionary<string, object>)whole[wanted.Key];
                Assert.AreEqual(wanted.Value, check["code"], wanted.Key);
                Assert.AreEqual(real["result"], check["result"], wanted.Key);
                if ((string)check["code"] == "withheld")
                    CollectionAssert.IsEmpty((Dictionary<string, object>)check["params"], wanted.Key);
            }
        }

        [Test]
        public void UnknownItemsAndFieldsAreRefused()
        {
            Card card = VelkLibrary.Default.CardOf(CardKind.ResidentId, new Dictionary<string, string> { { "name", "王芳" } });
            var item = Assert.Throws<ArgumentException>(() => card.ToJson(Today, new[] { "nmae" }, false));
            StringAssert.Contains("nmae", item.Message);
            Assert.Throws<ArgumentException>(() => VelkLibrary.Default.CardOf(
                CardKind.ResidentId, new Dictionary<string, string> { { "pass_number", "H12345678" } }));
            Assert.Throws<ArgumentException>(() => VelkLibrary.Default.CardOf(
                CardKind.ResidentId, new Dictionary<string, string> { { "name", new string('长', 16) } }));
            Assert.Throws<ArgumentException>(() => card.Label("no_such_field"));
        }

        [Test]
        public void LabelsOfEveryFieldAndKindInBothLanguages()
        {
            foreach (CardKind kind in Enum.GetValues(typeof(CardKind)))
            {
                Card card = VelkLibrary.Default.CardOf(kind, new Dictionary<string, string>());
                foreach (string key in card.FieldKeys)
                    Assert.IsTrue(card.Label(key).Length > 0 && card.Label(key, Language.English).Length > 0, kind + " " + key);
                Assert.AreEqual(card.KindName, card.KindLabel(Language.English));
                Assert.AreNotEqual(card.KindName, card.KindLabel());
            }
            Card resident = VelkLibrary.Default.CardOf(CardKind.ResidentId, new Dictionary<string, string>());
            CollectionAssert.AreEqual(new[] { "公民身份号码", "Identity number" },
                                      new[] { resident.Label("id_number"), resident.Label("id_number", Language.English) });
        }

        [Test]
        public void VerdictOfTheFirstCaseOnDaysAroundItsValidity()
        {
            Case first = Cases.First();
            Assert.AreEqual("resident id, every check passes", first.ToString());
            Card card = CardOf(first);
            CollectionAssert.AreEqual(new[] { CardVerdict.Valid, CardVerdict.Expired, CardVerdict.NotYetValid },
                                      new[] { card.Verdict(Today), card.Verdict(new DateTime(2040, 1, 1)), card.Verdict(new DateTime(2010, 1, 1)) });
        }

        // A check as all it tells: key, outcome, code, reason and params.
        private static string[] Told(IReadOnlyDictionary<string, CardCheck> checks)
        {
            return checks.Values.Select(c => c.Key + " " + c.Outcome + " " + c.Code + " " + c.Reason + " " +
                                             string.Join(",", c.Params.Select(p => p.Key + "=" + p.Value))).ToArray();
        }

        [Test]
        public void OneCardAskedOnDayAfterDayAnswersAsAFreshCard()
        {
            Case first = Cases.First();
            Card card = CardOf(first);
            var later = new DateTime(2040, 1, 1);
            foreach (DateTime day in new[] { Today, later, Today, Today.AddHours(15), later })
                CollectionAssert.AreEqual(Told(CardOf(first).Checks(day)), Told(card.Checks(day)), day.ToString("O"));
            CollectionAssert.AreNotEqual(Told(card.Checks(Today)), Told(card.Checks(later)));
        }

        [Test]
        public void ChecksHaveTheToolsTitles()
        {
            CollectionAssert.AreEqual(
                new[] { "Number check character", "Previous number check", "Birth date", "Gender", "Region", "Validity" },
                Card.Decode(Moxsim.TextBlockOf(Tools.Sample("resident-id"))).Checks().Values.Select(c => c.Title).ToArray());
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
