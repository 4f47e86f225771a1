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
