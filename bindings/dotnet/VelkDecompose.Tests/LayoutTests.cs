using System.Collections.Generic;
using System.IO;
using System.Linq;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // The binding's record layout against the one generated from the
    // library's field table, so that the two cannot drift apart.
    [TestFixture]
    public class LayoutTests
    {
        private Dictionary<string, object> generated;

        [TestFixtureSetUp]
        public void ReadGeneratedLayout()
        {
            generated = Tools.ParseJson(File.ReadAllText(Tools.CardFieldsFile));
        }

        [Test]
        public void SizesAreTheLibrarys()
        {
            Assert.AreEqual(generated["record_size"], CardLayout.RecordSize);
            Assert.AreEqual(generated["text_block_size"], CardLayout.TextBlockSize);
            Assert.AreEqual(generated["photo_bmp_size"], CardLayout.PhotoBmpSize);
            Assert.AreEqual(generated["kind_offset"], CardLayout.KindOffset);
        }

        [Test]
        public void KindsAreTheLibrarys()
        {
            var kinds = KindsOf(generated);
            CollectionAssert.AreEqual(kinds.Select(k => k["kind"]).ToArray(),
                                      CardLayout.Kinds.Select(k => (object)(int)k.Value).ToArray());
            foreach (var kind in kinds)
            {
                CardLayout.Kind ours = CardLayout.Of((CardKind)(int)kind["kind"]);
                Assert.AreEqual(kind["key"], ours.Key);
                Assert.AreEqual(kind["label"], ours.Name);
                Assert.AreEqual(kind["sub_record_offset"], ours.Offset, ours.Key);
                Assert.AreEqual(kind["sub_record_size"], ours.Size, ours.Key);
            }
        }

        [TestCase(CardKind.ResidentId)]
        [TestCase(CardKind.ResidencePermit)]
        [TestCase(CardKind.PermanentResidence)]
        [TestCase(CardKind.PermanentResidenceV2)]
        public void FieldsLieWhereTheLibraryPutsThem(CardKind kind)
        {
            var theirs = KindsOf(generated).Single(k => (int)k["kind"] == (int)kind);
            var inRecord = ((object[])theirs["fields"]).Cast<Dictionary<string, object>>()
                                                        .Where(f => (int)f["record_size"] != 0)
                                                        .Select(f => f["key"] + " " + f["record_offset"] + " " +
                                                                     f["record_size"]);
            var ours = CardLayout.Of(kind).Fields.Select(f => f.Key + " " + f.Offset + " " + f.Size);
            CollectionAssert.AreEqual(inRecord.ToArray(), ours.ToArray());
        }

        private static List<Dictionary<string, object>> KindsOf(Dictionary<string, object> layout)
        {
            return ((object[])layout["kinds"]).Cast<Dictionary<string, object>>().ToList();
        }
    }
}
