using System;
using System.IO;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // The library by explicit path, by VELK_LIBRARY and by its platform name;
    // one clear error naming what was tried when it cannot be loaded.
    [TestFixture]
    public class LoadingTests
    {
        private string savedVariable;

        [SetUp]
        public void SaveVariable()
        {
            Moxsim.Reset();
            savedVariable = Environment.GetEnvironmentVariable(VelkLibrary.PathVariable);
        }

        [TearDown]
        public void RestoreVariable()
        {
            Environment.SetEnvironmentVariable(VelkLibrary.PathVariable, savedVariable);
        }

        [Test]
        public void PlatformNameIsFoundByTheSystemsSearch()
        {
            Environment.SetEnvironmentVariable(VelkLibrary.PathVariable, null);
            VelkLibrary library = VelkLibrary.Load();
            Assert.AreEqual("libVelkDecompose.so.1", library.Location);
            Assert.AreEqual("libVelkDecompose.so.1", VelkLibrary.PlatformFileName);
            byte[] text = Moxsim.TextBlockOf(Tools.Sample("residence-permit"));
            Assert.AreEqual(CardKind.ResidencePermit, library.Decode(text).Kind);
        }

        [Test]
        public void ExplicitPathIsLoaded()
        {
            VelkLibrary library = VelkLibrary.Load(Tools.LibraryPath);
            Assert.AreEqual(Tools.LibraryPath, library.Location);
            using (CardReader reader = library.OpenReader())
                Assert.IsTrue(reader.FindCard());
        }

        [Test]
        public void VariableNamesThePath()
        {
            Environment.SetEnvironmentVariable(VelkLibrary.PathVariable, Tools.LibraryPath);
            Assert.AreEqual(Tools.LibraryPath, VelkLibrary.Load().Location);
        }

        [Test]
        public void MissingPathIsOneErrorNamingIt()
        {
            string missing = Path.Combine(Tools.BuildDir, "no-such-folder", "libVelkDecompose.so.1");
            var failure = Assert.Throws<DllNotFoundException>(() => VelkLibrary.Load(missing));
            StringAssert.Contains("'" + missing + "'", failure.Message);
            StringAssert.Contains("No such file", failure.Message);
            StringAssert.EndsWith(". Point at the library with VELK_LIBRARY=/path/to/libVelkDecompose.so.1" +
                                  " (a source build has it in build/release/bin/)" +
                                  " or VelkLibrary.Load(\"/path/to/libVelkDecompose.so.1\")", failure.Message);
        }

        [Test]
        public void MissingPathInTheVariableIsOneErrorNamingItAndTheVariable()
        {
            string missing = Path.Combine(Tools.BuildDir, "no-such-folder", "libVelkDecompose.so.1");
            Environment.SetEnvironmentVariable(VelkLibrary.PathVariable, missing);
            var failure = Assert.Throws<DllNotFoundException>(() => VelkLibrary.Load());
            StringAssert.Contains("'" + missing + "' (from VELK_LIBRARY)", failure.Message);
        }

        [Test]
        public void AnotherLibraryIsNotTakenForIt()
        {
            string decoder = Path.Combine(Tools.BinDir, "libDLL_File.so");
            var failure = Assert.Throws<DllNotFoundException>(() => VelkLibrary.Load(decoder));
            StringAssert.Contains(decoder, failure.Message);
            StringAssert.Contains("cardInfoDecode", failure.Message);
        }

        [Test]
        public void TheCardCoreComesFromBesideTheLibrary()
        {
            string folder = Tools.TempFile();
            Directory.CreateDirectory(folder);
            try
            {
                string library = Path.Combine(folder, "libVelkDecompose.so.1");
                File.Copy(Tools.LibraryPath, library);
                File.Copy(Path.Combine(Tools.BinDir, "libmoxapi.so"), Path.Combine(folder, "libmoxapi.so"));
                var failure = Assert.Throws<DllNotFoundException>(() => VelkLibrary.Load(library));
                StringAssert.Contains("the card core libVelkCard.so.1 for '" + library + "' could not be loaded from '" +
                                      Path.Combine(folder, "libVelkCard.so.1") + "'", failure.Message);
                File.Copy(Path.Combine(Tools.BinDir, "libVelkCard.so.1"), Path.Combine(folder, "libVelkCard.so.1"));
                Assert.AreEqual(Path.Combine(folder, "libVelkCard.so.1"), VelkLibrary.Load(library).CardCoreLocation);
            }
            finally
            {
                Directory.Delete(folder, true);
            }
        }

        [Test]
        public void EmptyPathIsAnArgumentError()
        {
            Assert.Throws<ArgumentException>(() => VelkLibrary.Load(""));
            Assert.Throws<ArgumentException>(() => VelkLibrary.Load(null));
        }

        [Test]
        public void DefaultIsLoadedOnce()
        {
            Assert.AreSame(VelkLibrary.Default, VelkLibrary.Default);
        }
    }
}
