using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // The four sample cards read through the simulated reader, held against
    // what velk-read prints and writes for the same card.
    [TestFixture]
    public class SampleCardTests
    {
        public sealed class Sample
        {
            public string File;
            public CardKind Kind;
            public string Name, Gender, EthnicGroup, Number;
            public DateTime? BirthDate, ValidFrom, ValidUntil;

            public override string ToString()
            {
                return File;
            }
        }

        public static readonly Sample[] Samples =
        {
            new Sample
            {
                File = "resident-id", Kind = CardKind.ResidentId, Name = "王芳", Gender = "女", EthnicGroup = "汉",
                Number = "310115198506142022", BirthDate = new DateTime(1985, 6, 14),
                ValidFrom = new DateTime(2018, 8, 15), ValidUntil = new DateTime(2038, 8, 15),
            },
            new Sample
            {
                File = "residence-permit", Kind = CardKind.ResidencePermit, Name = "陈家明", Gender = "男",
                Number = "810000199204180018", BirthDate = new DateTime(1992, 4, 18),
                ValidFrom = new DateTime(2022, 3, 1), ValidUntil = new DateTime(2027, 3, 1),
            },
            new Sample
            {
                File = "permanent-residence", Kind = CardKind.PermanentResidence, Name = "穆乐安", Gender = "女",
                Number = "DEU110086052217", BirthDate = new DateTime(1986, 5, 22),
                ValidFrom = new DateTime(2016, 3, 1), ValidUntil = new DateTime(2026, 3, 1),
            },
            new Sample
            {
                File = "permanent-residence-v2", Kind = CardKind.PermanentResidenceV2, Name = "约翰逊", Gender = "男",
                Number = "931840198507120010", BirthDate = new DateTime(1985, 7, 12),
                ValidFrom = new DateTime(2023, 6, 15), ValidUntil = new DateTime(2033, 6, 15),
            },
        };

        // What velk-read gives for a card: its JSON, photo and fingerprint data.
        private sealed class ToolRead
        {
            internal string Json;
            internal byte[] Photo;
            internal byte[] Fingerprint;
        }

        private readonly Dictionary<string, ToolRead> toolReads = new Dictionary<string, ToolRead>();

        [SetUp]
        public void ResetReader()
        {
            Moxsim.Reset();
        }

        [TestCaseSource("Samples")]
        public void ReadGivesTheKindAndEveryFieldThatVelkReadPrints(Sample sample)
        {
            Card card = ReadSample(sample, ReadMode.TextAndPhoto);
            var printed = Tools.ParseJson(ToolReadOf(sample).Json);
            var fields = (Dictionary<string, object>)printed["fields"];

            Assert.AreEqual(sample.Kind, card.Kind);
            Assert.AreEqual(printed["kind"], (int)card.Kind);
            Assert.AreEqual(printed["kind_key"], card.KindKey);
            Assert.AreEqual(printed["kind_name"], card.KindName);
            CollectionAssert.AreEqual(fields.Keys.ToArray(), card.FieldKeys.ToArray());
            foreach (var field in fields)
                Assert.AreEqual(field.Value, card.Fields[field.Key], field.Key);
        }

        [TestCaseSource("Samples")]
        public void NamedMembersAndDatesComeFromTheFields(Sample sample)
        {
            Card card = ReadSample(sample, ReadMode.TextAndPhoto);

            Assert.AreEqual(sample.Name, card.Name);
            Assert.AreEqual(sample.Gender, card.Gender);
            Assert.AreEqual(sample.EthnicGroup, card.EthnicGroup);
            Assert.AreEqual(sample.Number, card.Number);
            Assert.AreEqual(sample.BirthDate, card.BirthDate);
            Assert.AreEqual(sample.ValidFrom, card.ValidFrom);
            Assert.AreEqual(sample.ValidUntil, card.ValidUntil);
            Assert.IsFalse(card.IsLongTerm);
        }

        [TestCaseSource("Samples")]
        public void JsonIsWhatVelkReadPrints(Sample sample)
        {
            Card card = ReadSample(sample, ReadMode.TextAndPhoto);
            Assert.AreEqual(ToolReadOf(sample).Json, card.ToJson(Tools.TodayDate) + "\n");
            Tools.SaveJson(sample.ToString(), card.ToJson(Tools.TodayDate));
        }

        [TestCaseSource("Samples")]
        public void PhotoIsTheBitmapVelkReadWrites(Sample sample)
        {
            Card card = ReadSample(sample, ReadMode.TextAndPhoto);
            Assert.AreEqual(38862, card.Photo.Length);
            CollectionAssert.AreEqual(ToolReadOf(sample).Photo, card.Photo);
            Assert.IsNull(card.Fingerprint, "mode 0 reads no fingerprint data");
        }

        [TestCaseSource("Samples")]
        public void ModeOneAddsTheFingerprintDataVelkReadWrites(Sample sample)
        {
            Card card = ReadSample(sample, ReadMode.WithFingerprint);
            CollectionAssert.AreEqual(ToolReadOf(sample).Fingerprint, card.Fingerprint);
            CollectionAssert.AreEqual(ToolReadOf(sample).Photo, card.Photo);
            Assert.AreEqual(1, Moxsim.CallCount(Moxsim.Function.ReadBaseFpMsg));
        }

        [TestCaseSource("Samples")]
        public void DecodingTheTextBlockGivesWhatVelkDecodePrints(Sample sample)
        {
            string block = Tools.TempFile();
            try
            {
                byte[] text = Moxsim.TextBlockOf(Tools.Sample(sample.File));
                File.WriteAllBytes(block, text);
                Card card = VelkLibrary.Default.Decode(text);

                Assert.AreEqual(Tools.RunOk("velk-decode", "--json --today " + Tools.Today + " " + block, null),
                                card.ToJson(Tools.TodayDate) + "\n");
                Assert.AreEqual(ReadSample(sample, ReadMode.TextAndPhoto).ToJson(Tools.TodayDate),
                                card.ToJson(Tools.TodayDate));
                Assert.IsNull(card.Photo);
                Assert.IsNull(card.Fingerprint);
            }
            finally
            {
                File.Delete(block);
            }
        }

        private static Card ReadSample(Sample sample, ReadMode mode)
        {
            Assert.AreEqual(144, Moxsim.LoadCardFile(Tools.Sample(sample.File)));
            using (var reader = new CardReader())
            {
                Assert.IsTrue(reader.FindCard());
                return reader.Read(mode);
            }
        }

        private ToolRead ToolReadOf(Sample sample)
        {
            ToolRead read;
            if (toolReads.TryGetValue(sample.File, out read))
                return read;
            string photo = Tools.TempFile(".bmp"), fingerprint = Tools.TempFile();
            try
            {
                var environment = new Dictionary<string, string> { { "MOXSIM_CARD", Tools.Sample(sample.File) } };
                read = new ToolRead
                {
                    Json = Tools.RunOk("velk-read",
                                       "--json --today " + Tools.Today + " --mode 1 --photo " + photo + " --fingerprint " + fingerprint,
                                       environment),
                    Photo = File.ReadAllBytes(photo),
                    Fingerprint = File.ReadAllBytes(fingerprint),
                };
            }
            finally
            {
                File.Delete(photo);
                File.Delete(fingerprint);
            }
            toolReads.Add(sample.File, read);
            return read;
        }
    }
}
