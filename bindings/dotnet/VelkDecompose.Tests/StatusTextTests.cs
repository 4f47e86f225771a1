using System.Collections.Generic;
using System.Linq;
using System.Text.RegularExpressions;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // The binding keeps its own table of status texts; velk-read, made to
    // fail with each status by the reader spy, says what they must be.
    [TestFixture]
    public class StatusTextTests
    {
        private const int UnknownToTheTools = 77;

        public static IEnumerable<int> FailureStatuses
        {
            get { return VelkStatus.Known.Where(s => s != VelkStatus.Ok).Concat(new[] { UnknownToTheTools }); }
        }

        [TestCaseSource("FailureStatuses")]
        public void MessageIsTheLineVelkReadPrints(int status)
        {
            var environment = new Dictionary<string, string>
            {
                { "LD_PRELOAD", System.IO.Path.Combine(Tools.BuildDir, "tests", "tools", "libreader_spy.so") },
                { "VELK_SPY_FORCE", "open=" + status },
            };
            string stdout, stderr;
            Assert.AreEqual(3, Tools.Run("velk-read", "", environment, out stdout, out stderr), stderr);

            var failure = new VelkException(status, VelkStep.OpenPort, CardReader.DefaultPort);
            Assert.AreEqual("velk-read: " + failure.Message + "\n", stderr);
            Assert.AreEqual(Regex.Match(stderr, @"\((.*)\)\n$").Groups[1].Value, failure.Meaning);
        }

        [Test]
        public void SuccessIsTheTextVelkReadPrints()
        {
            string json = Tools.RunOk("velk-read", "--json", null);
            Assert.AreEqual(Tools.ParseJson(json)["status_text"], VelkStatus.MeaningOf(VelkStatus.Ok));
        }
    }
}
