using System;
using System.IO;
using System.Text;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // Decoding text blocks on their own: arguments, the statuses of a text
    // that does not decode, dates, and text that JSON must escape.
    [TestFixture]
    public class DecodeTests
    {
        [SetUp]
        public void ResetReader()
        {
            Moxsim.Reset();
        }

        [TestCase(0)]
        [TestCase(255)]
        [TestCase(257)]
        public void BlockOfTheWrongLengthIsAnArgumentError(int length)
        {
            var failure = Assert.Throws<ArgumentException>(() => Card.Decode(new byte[length]));
            Assert.AreEqual("textBlock", failure.ParamName);
        }

        [Test]
        public void NullBlockIsAnArgumentError()
        {
            Assert.Throws<ArgumentNullException>(() => Card.Decode(null));
        }

        // A sample's text block with one field overwritten.
        private static byte[] BlockWith(string sample, int offset, int size, string text)
        {
            byte[] block = Moxsim.TextBlockOf(Tools.Sample(sample));
            Array.Clear(block, offset, size);
            Encoding.Unicode.GetBytes(text, 0, text.Length, block, offset);
            return block;
        }

        [TestCase("resident-id", 30, 2, "7", VelkStatus.Gender)]
        [TestCase("permanent-residence", 120, 2, "A", VelkStatus.Gender)]
        [TestCase("resident-id", 32, 4, "57", VelkStatus.Nation)]
        [TestCase("permanent-residence-v2", 250, 6, "<01", VelkStatus.PreviousNumber)]
        public void TextThatDoesNotDecodeIsTheDecodeStepsException(string sample, int offset, int size, string text,
                                                                  int status)
        {
            byte[] block = BlockWith(sample, offset, size, text);
            var failure = Assert.Throws<VelkException>(() => Card.Decode(block));
            Assert.AreEqual(status, failure.Status);
            Assert.AreEqual(VelkStep.Decode, failure.Step);
            Assert.AreEqual("decoding the text block failed: status " + status + " (" + failure.Meaning + ")",
                            failure.Message);
        }

        [TestCase("长期", null, true)]
        [TestCase("20380815", "2038-08-15", false)]
        [TestCase("20230229", null, false)]
        [TestCase("2038081", null, false)]
        [TestCase("", null, false)]
        public void EndOfValidityIsADateOrLongTerm(string text, string date, bool longTerm)
        {
            Card card = Card.Decode(BlockWith("resident-id", 204, 16, text));
            Assert.AreEqual(date == null ? (DateTime?)null : DateTime.Parse(date), card.ValidUntil);
            Assert.AreEqual(longTerm, card.IsLongTerm);
            Assert.AreEqual(text, card.Fields["valid_until"]);
        }

        [TestCase("quote \" backslash \\ slash /")]
        [TestCase("line\nfeed\ttab\rreturn\bback\fform")]
        [TestCase("\u0001\u001f\u007f control")]
        [TestCase("lone \ud800 surrogate")]
        [TestCase("fill   ")]
        [TestCase("cut\u0000 after zero")]
        [TestCase("Ünïcødé 名字")]
        public void JsonIsWhatVelkDecodePrintsForAnyText(string name)
        {
            byte[] block = BlockWith("resident-id", 52, 70, name); // the address has room
            string file = Tools.TempFile();
            try
            {
                File.WriteAllBytes(file, block);
                Assert.AreEqual(Tools.RunOk("velk-decode", "--json --today " + Tools.Today + " " + file, null),
                                Card.Decode(block).ToJson(Tools.TodayDate) + "\n");
            }
            finally
            {
                File.Delete(file);
            }
        }

        // The card answers from the block as it was decoded, whatever the
        // caller writes into its array afterwards.
        [Test]
        public void CardKeepsItsBlockWhenTheCallerReusesTheArray()
        {
            byte[] block = Moxsim.TextBlockOf(Tools.Sample("resident-id"));
            string json = Card.Decode(block).ToJson(Tools.TodayDate);
            Card card = Card.Decode(block);
            Array.Copy(BlockWith("permanent-residence", 0, 0, ""), block, block.Length);
            Assert.AreEqual(json, card.ToJson(Tools.TodayDate));
            Assert.AreEqual(CardKind.ResidentId, card.Kind);
        }

        [Test]
        public void GenderNineIsUnstated()
        {
            Assert.AreEqual("未说明", Card.Decode(BlockWith("resident-id", 30, 2, "9")).Gender);
        }
    }
}
