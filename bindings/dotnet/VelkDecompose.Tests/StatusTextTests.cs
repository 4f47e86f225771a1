using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // A status's meaning is the card core's (velk_card_status_text), and reads
    // as the tools print it: velk-read, made to fail with each status by the
    // reader spy, prints the same line.
    [TestFixture]
    public class StatusTextTests
    {
        // Failures of each part that defines them: the simulated reader's,
        // VelkDecompose's, the card core's; and values nobody defines.
        public static readonly int[] FailureStatuses =
        {
            1, 2, 3, 4, 5, 6, 65, VelkStatus.NoCard, VelkStatus.NoCardToSelect, 4099,
            VelkStatus.CardFound, VelkStatus.Argument, VelkStatus.Gender, VelkStatus.Nation,
            VelkStatus.PreviousNumber, VelkStatus.DecoderMissing, VelkStatus.DecoderFailed,
            180, 181, 182, 183, 184, 185, 186, 187,
            0, 7, 77, 130, 999, -1,
        };

        // The core itself, found along LD_LIBRARY_PATH as run-tests.sh sets it.
        [DllImport("libVelkCard.so.1", EntryPoint = "velk_card_status_text")]
        private static extern IntPtr CoreStatusText(int status);

        [TestCaseSource("FailureStatuses")]
        public void MeaningIsTheCoresAndTheMessageTheLineVelkReadPrints(int status)
        {
            GC.KeepAlive(VelkLibrary.Default);
            var environment = new Dictionary<string, string>
            {
                { "LD_PRELOAD", System.IO.Path.Combine(Tools.BuildDir, "tests", "tools", "libreader_spy.so") },
                { "VELK_SPY_FORCE", "open=" + status },
            };
            string stdout, stderr;
            Assert.AreEqual(3, Tools.Run("velk-read", "", environment, out stdout, out stderr), stderr);

            var failure = new VelkException(status, VelkStep.OpenPort, CardReader.DefaultPort);
            Assert.AreEqual("velk-read: " + failure.Message + "\n", stderr);
            string core = Marshal.PtrToStringAnsi(CoreStatusText(status));
            Assert.AreEqual(core, failure.Meaning);
            Assert.AreEqual(core, VelkStatus.MeaningOf(status));
        }

        [Test]
        public void SuccessIsTheTextVelkReadPrints()
        {
            string json = Tools.RunOk("velk-read", "--json", null);
            Assert.AreEqual(Tools.ParseJson(json)["status_text"], VelkStatus.MeaningOf(VelkStatus.Ok));
        }

        // In an application domain of its own, where no library is loaded yet.
        [Test]
        public void BeforeAnyLibraryAnExceptionNamesOnlyItsStatus()
        {
            var setup = new AppDomainSetup
            {
                ApplicationBase = System.IO.Path.GetDirectoryName(typeof(BeforeAnyLibrary).Assembly.Location),
            };
            AppDomain domain = AppDomain.CreateDomain("before any library", null, setup);
            try
            {
                var probe = (BeforeAnyLibrary)domain.CreateInstanceAndUnwrap(
                    typeof(BeforeAnyLibrary).Assembly.FullName, typeof(BeforeAnyLibrary).FullName);
                Assert.AreEqual(new[]
                {
                    "reading the card failed: status 165", "status 165",
                    "photo decoder library or its unpack not found",
                }, probe.Run());
            }
            finally
            {
                AppDomain.Unload(domain);
            }
        }

        public class BeforeAnyLibrary : MarshalByRefObject
        {
            public string[] Run()
            {
                var made = new VelkException(VelkStatus.DecoderMissing, VelkStep.ReadCard);
                return new[] { made.Message, made.Meaning, VelkStatus.MeaningOf(VelkStatus.DecoderMissing) };
            }
        }
    }
}
