using System;
using System.Diagnostics;
using System.Threading;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // No card on the reader is a plain false, for one search and for a wait.
    [TestFixture]
    public class FindingTests
    {
        [SetUp]
        public void ResetReader()
        {
            Moxsim.Reset();
        }

        [TestCase(Moxsim.Function.StartFindIdCard, VelkStatus.NoCard)]
        [TestCase(Moxsim.Function.SelectIdCard, VelkStatus.NoCardToSelect)]
        public void NoCardIsFalse(Moxsim.Function function, int status)
        {
            Moxsim.ForceStatus(function, status);
            using (var reader = new CardReader())
                Assert.IsFalse(reader.FindCard());
        }

        [Test]
        public void CardTakenAwayIsFalseAndPutBackIsTrue()
        {
            using (var reader = new CardReader())
            {
                Moxsim.SetCardPresent(0);
                Assert.IsFalse(reader.FindCard());
                Moxsim.SetCardPresent(1);
                Assert.IsTrue(reader.FindCard());
                Assert.AreEqual("张伟", reader.Read().Name);
            }
        }

        [Test]
        public void WaitingWithoutACardEndsFalseAfterTheTimeout()
        {
            Moxsim.SetCardPresent(0);
            using (var reader = new CardReader())
            {
                Stopwatch waited = Stopwatch.StartNew();
                Assert.IsFalse(reader.WaitForCard(TimeSpan.FromMilliseconds(300), TimeSpan.FromMilliseconds(50)));
                Assert.GreaterOrEqual(waited.ElapsedMilliseconds, 300);
                Assert.Greater(Moxsim.CallCount(Moxsim.Function.StartFindIdCard), 1u, "searched more than once");
            }
        }

        [Test]
        public void WaitingEndsTrueWhenTheCardArrives()
        {
            Moxsim.SetCardPresent(0);
            using (var reader = new CardReader())
            using (new Timer(_ => Moxsim.SetCardPresent(1), null, 200, Timeout.Infinite))
            {
                Assert.IsTrue(reader.WaitForCard(TimeSpan.FromSeconds(30), TimeSpan.FromMilliseconds(20)));
                Assert.AreEqual(CardKind.ResidentId, reader.Read().Kind);
            }
        }

        [Test]
        public void WaitingWithACardThereReturnsAtOnce()
        {
            using (var reader = new CardReader())
                Assert.IsTrue(reader.WaitForCard(TimeSpan.Zero));
            Assert.AreEqual(1, Moxsim.CallCount(Moxsim.Function.StartFindIdCard));
        }

        [Test]
        public void WaitingStopsAtAReaderFailure()
        {
            Moxsim.ForceStatus(Moxsim.Function.StartFindIdCard, 2);
            using (var reader = new CardReader())
            {
                var failure = Assert.Throws<VelkException>(() => reader.WaitForCard(TimeSpan.FromSeconds(30)));
                Assert.AreEqual(VelkStep.FindCard, failure.Step);
            }
        }

        [Test]
        public void WaitingRefusesANegativeTimeoutOrPollInterval()
        {
            using (var reader = new CardReader())
            {
                Assert.Throws<ArgumentOutOfRangeException>(() => reader.WaitForCard(TimeSpan.FromSeconds(-1)));
                Assert.Throws<ArgumentOutOfRangeException>(
                    () => reader.WaitForCard(TimeSpan.FromSeconds(1), TimeSpan.Zero));
            }
        }

        [Test]
        public void SamIdAndBaudRateAreTheReadersOwn()
        {
            using (var reader = new CardReader())
            {
                Assert.AreEqual("05.01-20240315-0000000001-2203000117", reader.GetSamId());
                Assert.AreEqual(115200u, reader.GetBaudRate());
                reader.SetBaudRate(9600);
                Assert.AreEqual(9600u, reader.GetBaudRate());
                Moxsim.Call call;
                Moxsim.LastCall(Moxsim.Function.SetComBaud, out call);
                Assert.AreEqual(115200u, call.Value0, "changed from the rate the port had");
                Assert.AreEqual(9600u, call.Value1);
            }
        }
    }
}
