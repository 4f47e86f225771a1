using System;
using NUnit.Framework;

namespace VelkDecompose.Tests
{
    // Every way a reader call can fail comes out as one VelkException with
    // the status, its meaning and the step; the port is closed afterwards.
    [TestFixture]
    public class ReaderFailureTests
    {
        private const int Port = CardReader.DefaultPort;

        [SetUp]
        public void ResetReader()
        {
            Moxsim.Reset();
        }

        public sealed class Forced
        {
            public Moxsim.Function Function;
            public int Status;
            public VelkStep Step;
            public Action<CardReader> Action;
            public string Description;

            public override string ToString()
            {
                return Description;
            }
        }

        private static Forced Case(string description, Moxsim.Function function, int status, VelkStep step,
                                   Action<CardReader> action)
        {
            return new Forced { Description = description, Function = function, Status = status, Step = step,
                                Action = action };
        }

        private static void FindAndRead(CardReader reader, ReadMode mode)
        {
            Assert.IsTrue(reader.FindCard());
            reader.Read(mode);
        }

        public static readonly Forced[] ForcedFailures =
        {
            Case("search fails", Moxsim.Function.StartFindIdCard, 2, VelkStep.FindCard, r => r.FindCard()),
            Case("selection fails", Moxsim.Function.SelectIdCard, 7, VelkStep.FindCard, r => r.FindCard()),
            Case("no card selected", Moxsim.Function.ReadBaseMsg, 65, VelkStep.ReadCard,
                 r => FindAndRead(r, ReadMode.TextAndPhoto)),
            Case("unknown reader status", Moxsim.Function.ReadBaseMsg, 77, VelkStep.ReadCard,
                 r => FindAndRead(r, ReadMode.TextAndPhoto)),
            Case("argument", Moxsim.Function.ReadBaseMsg, 161, VelkStep.ReadCard,
                 r => FindAndRead(r, ReadMode.TextAndPhoto)),
            Case("decoder missing", Moxsim.Function.ReadBaseMsg, 165, VelkStep.ReadCard,
                 r => FindAndRead(r, ReadMode.TextAndPhoto)),
            Case("decoder failed", Moxsim.Function.ReadBaseMsg, 166, VelkStep.ReadCard,
                 r => FindAndRead(r, ReadMode.TextAndPhoto)),
            Case("fingerprint read fails", Moxsim.Function.ReadBaseFpMsg, 5, VelkStep.ReadCard,
                 r => FindAndRead(r, ReadMode.WithFingerprint)),
            Case("baud rate query fails", Moxsim.Function.GetComBaud, 4, VelkStep.GetBaudRate, r => r.GetBaudRate()),
            Case("baud rate change fails", Moxsim.Function.SetComBaud, 4, VelkStep.SetBaudRate,
                 r => r.SetBaudRate(9600)),
            Case("security module identity fails", Moxsim.Function.GetSamIdToStr, 5, VelkStep.GetSamId,
                 r => r.GetSamId()),
        };

        [TestCaseSource("ForcedFailures")]
        public void FailureInsideUsingIsTheStepsExceptionAndThePortIsClosed(Forced forced)
        {
            Moxsim.ForceStatus(forced.Function, forced.Status);
            var failure = Assert.Throws<VelkException>(() =>
            {
                using (var reader = new CardReader(Port))
                    forced.Action(reader);
            });

            AssertFailure(failure, forced.Status, forced.Step);
            AssertPortClosedOnce();
        }

        public sealed class Real
        {
            public string Description;
            public int Status;
            public VelkStep Step;
            public Action Action;

            public override string ToString()
            {
                return Description;
            }
        }

        private static Real RealCase(string description, int status, VelkStep step, Action action)
        {
            return new Real { Description = description, Status = status, Step = step, Action = action };
        }

        private static void InReader(Action<CardReader> action)
        {
            using (var reader = new CardReader(Port))
                action(reader);
        }


        public static readonly Real[] ReaderFailures =
        {
            RealCase("port not served", 1, VelkStep.OpenPort, () => new CardReader(99).Dispose()),
            RealCase("port already open", 3, VelkStep.OpenPort, () => InReader(r => new CardReader(Port))),
            RealCase("read mode not 0 or 1", 161, VelkStep.ReadCard, () => InReader(r =>
            {
                r.FindCard();
                r.Read((ReadMode)2);
            })),
            RealCase("read without finding the card", 65, VelkStep.ReadCard, () => InReader(r => r.Read())),
            RealCase("baud rate not supported", 4, VelkStep.SetBaudRate, () => InReader(r => r.SetBaudRate(1234))),
        };

        [TestCaseSource("ReaderFailures")]
        public void ReaderRefusalIsTheStepsException(Real real)
        {
            var failure = Assert.Throws<VelkException>(() => real.Action());
            AssertFailure(failure, real.Status, real.Step);
        }

        [Test]
        public void TextThatDoesNotDecodeFailsTheRead()
        {
            byte[] photo;
            byte[] text = Moxsim.TextBlockOf(Tools.Sample("resident-id"), out photo);
            text[30] = (byte)'7'; // gender code
            Moxsim.SetCard(text, photo, null, 0);
            uint closesBefore = Moxsim.CallCount(Moxsim.Function.ClosePort);

            var failure = Assert.Throws<VelkException>(() => InReader(r =>
            {
                Assert.IsTrue(r.FindCard());
                r.Read();
            }));
            AssertFailure(failure, VelkStatus.Gender, VelkStep.ReadCard);
            AssertPortClosedOnce(closesBefore);
        }

        [Test]
        public void OpeningThatFailsLeavesNothingToClose()
        {
            Moxsim.ForceStatus(Moxsim.Function.OpenPort, 1);
            var failure = Assert.Throws<VelkException>(() => new CardReader(Port));
            AssertFailure(failure, 1, VelkStep.OpenPort);
            StringAssert.StartsWith("opening port 1001 failed: status 1 (", failure.Message);
            Assert.AreEqual(0, Moxsim.CallCount(Moxsim.Function.ClosePort));
        }

        [Test]
        public void CloseReportsAFailedCloseAndDisposeDoesNot()
        {
            var reader = new CardReader(Port);
            Moxsim.ForceStatus(Moxsim.Function.ClosePort, 2);
            var failure = Assert.Throws<VelkException>(() => reader.Close());
            AssertFailure(failure, 2, VelkStep.ClosePort);

            reader.Close();
            reader.Dispose();
            using (var other = new CardReader(Port + 1))
                Moxsim.ForceStatus(Moxsim.Function.ClosePort, 2);
            Assert.AreEqual(2, Moxsim.CallCount(Moxsim.Function.ClosePort), "closed once each, never again");
        }

        [Test]
        public void AClosedReaderRefusesEveryCall()
        {
            var reader = new CardReader(Port);
            reader.Dispose();
            Assert.Throws<ObjectDisposedException>(() => reader.FindCard());
            Assert.Throws<ObjectDisposedException>(() => reader.Read());
            Assert.Throws<ObjectDisposedException>(() => reader.GetSamId());
            Assert.Throws<ObjectDisposedException>(() => reader.GetBaudRate());
            Assert.Throws<ObjectDisposedException>(() => reader.WaitForCard(TimeSpan.Zero));
        }

        private static void AssertFailure(VelkException failure, int status, VelkStep step)
        {
            Assert.AreEqual(status, failure.Status, failure.Message);
            Assert.AreEqual(step, failure.Step, failure.Message);
            Assert.AreEqual(VelkStatus.MeaningOf(status), failure.Meaning);
            StringAssert.EndsWith("failed: status " + status + " (" + failure.Meaning + ")", failure.Message);
        }

        private static void AssertPortClosedOnce(uint closesBefore = 0)
        {
            Moxsim.Call call;
            Assert.AreEqual(closesBefore + 1, Moxsim.CallCount(Moxsim.Function.ClosePort), "port closed once");
            Assert.AreEqual(1, Moxsim.LastCall(Moxsim.Function.ClosePort, out call));
            Assert.AreEqual(Port, call.Port);
            using (new CardReader(Port))
            {
                // opens again: nothing was left open
            }
        }
    }
}
