using System.Collections.Generic;
using System.IO;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // The README's example as an application runs it: in a process of its
    // own, finding the library by its platform name, or failing to.
    [TestFixture]
    public class ExampleTests
    {
        private string folder;

        [SetUp]
        public void MakeFolder()
        {
            folder = Tools.TempFile();
            Directory.CreateDirectory(folder);
        }

        [TearDown]
        public void RemoveFolder()
        {
            Directory.Delete(folder, true);
        }

        private static string Example
        {
            get { return Path.Combine(Path.GetDirectoryName(typeof(ExampleTests).Assembly.Location), "Example.exe"); }
        }

        [Test]
        public void ExampleReadsTheSampleCard()
        {
            var environment = new Dictionary<string, string> { { "MOXSIM_CARD", Tools.Sample("resident-id") } };
            string stdout, stderr;
            Assert.AreEqual(0, Tools.RunProgram("mono", Example, environment, folder, out stdout, out stderr), stderr);

            string photo = Tools.TempFile(".bmp");
            try
            {
                string json = Tools.RunOk("velk-read", "--json --photo " + photo, environment);
                Assert.AreEqual("Resident identity card: 王芳, 女, 310115198506142022\n" +
                                "born 1985-06-14, valid until 2038-08-15\n" + json,
                                stdout);
                CollectionAssert.AreEqual(File.ReadAllBytes(photo), File.ReadAllBytes(Path.Combine(folder, "photo.bmp")));
            }
            finally
            {
                File.Delete(photo);
            }
        }

        // An application folder as the README lays one out: the program, the
        // managed assembly and the native libraries side by side, nothing set.
        [Test]
        public void ExampleInOneFolderWithTheNativeLibrariesReadsTheCard()
        {
            string here = Path.GetDirectoryName(Example);
            foreach (string file in new[] { "Example.exe", "VelkDecompose.Net.dll" })
                File.Copy(Path.Combine(here, file), Path.Combine(folder, file));
            foreach (string file in new[] { "libVelkDecompose.so.1", "libVelkCard.so.1", "libmoxapi.so", "libDLL_File.so" })
                File.Copy(Path.Combine(Tools.BinDir, file), Path.Combine(folder, file));
            var environment = new Dictionary<string, string>
            {
                { "LD_LIBRARY_PATH", null }, { "VELK_LIBRARY", null }, { "MOXSIM_CARD", Tools.Sample("resident-id") }
            };
            string stdout, stderr;
            Assert.AreEqual(0, Tools.RunProgram("mono", Path.Combine(folder, "Example.exe"), environment, folder,
                                                out stdout, out stderr), stderr);
            StringAssert.StartsWith("Resident identity card: 王芳, 女, 310115198506142022\n", stdout);
        }

        // Copies of the library beside which the photo decoder is missing, or
        // lacks its unpack, as the tools' tests use them.
        [TestCase("absent")]
        [TestCase("no-unpack")]
        public void ExampleWithoutThePhotoDecoderFailsTheReadWithItsStatus(string variant)
        {
            string library = Path.Combine(Tools.BuildDir, "tests", "tools", "decoder-variants", variant,
                                          "libVelkDecompose.so.1");
            var environment = new Dictionary<string, string> { { "LD_LIBRARY_PATH", null }, { "VELK_LIBRARY", library } };
            string stdout, stderr;
            Assert.AreNotEqual(0, Tools.RunProgram("mono", Example, environment, folder, out stdout, out stderr));
            StringAssert.Contains("VelkDecompose.VelkException: reading the card failed: status 165 " +
                                  "(photo decoder library or its unpack not found)", stderr);
            Assert.IsFalse(File.Exists(Path.Combine(folder, "photo.bmp")));
        }

        // What every binding says for each way loading fails
        // (tests/data/library_loading.json), in a process of its own: this one
        // has the reader library loaded, which the system's loader would hand
        // the library found alone.
        [Test]
        public void ALoadThatFailsNamesItsFix()
        {
            string tableFile = Path.Combine(Tools.RepositoryDir, "tests", "data", "library_loading.json");
            var table = Tools.ParseJson(File.ReadAllText(tableFile));
            var words = new Dictionary<string, string>
            {
                { "library", "libVelkDecompose.so.1" },
                { "reader", (string)((Dictionary<string, object>)table["reader"])["linux"] },
                { "stand_ins", (string)((Dictionary<string, object>)table["stand_ins"])["dotnet"] },
            };
            foreach (Dictionary<string, object> testCase in (object[])table["cases"])
            {
                string library = Path.Combine(folder, (string)testCase["setup"], "libVelkDecompose.so.1");
                Directory.CreateDirectory(Path.GetDirectoryName(library));
                if ((string)testCase["setup"] == "library_alone")
                    File.Copy(Tools.LibraryPath, library);
                var environment = new Dictionary<string, string> { { "LD_LIBRARY_PATH", null }, { "VELK_LIBRARY", library } };
                string stdout, stderr;
                Assert.AreNotEqual(0, Tools.RunProgram("mono", Example, environment, folder, out stdout, out stderr));
                foreach (string text in (object[])testCase["says"])
                    StringAssert.Contains(Filled(text, words), stderr, (string)testCase["name"]);
                foreach (string text in (object[])testCase["says_not"])
                    StringAssert.DoesNotContain(Filled(text, words), stderr, (string)testCase["name"]);
            }
        }

        private static string Filled(string text, Dictionary<string, string> words)
        {
            foreach (KeyValuePair<string, string> word in words)
                text = text.Replace("{" + word.Key + "}", word.Value);
            return text;
        }

        [Test]
        public void ExampleWithoutTheLibraryOnTheSearchPathSaysWhatWasTried()
        {
            var environment = new Dictionary<string, string> { { "LD_LIBRARY_PATH", null }, { "VELK_LIBRARY", null } };
            string stdout, stderr;
            Assert.AreNotEqual(0, Tools.RunProgram("mono", Example, environment, folder, out stdout, out stderr));
            StringAssert.Contains("System.DllNotFoundException: the VelkDecompose library could not be loaded; " +
                                  "tried 'libVelkDecompose.so.1': libVelkDecompose.so.1: cannot open shared object file",
                                  stderr);
        }
    }
}
