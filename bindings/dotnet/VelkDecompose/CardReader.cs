using System;
using System.Diagnostics;
using System.Text;
using System.Threading;

namespace VelkDecompose
{
    /// <summary>
    /// A card reader on an open port. The port is opened when the reader is
    /// created and closed by <see cref="Close"/> or <see cref="Dispose"/>, so a
    /// <c>using</c> block closes it on every path. One thread at a time may use
    /// a reader.
    /// </summary>
    /// <example>
    /// <code>
    /// using (var reader = new CardReader())
    /// {
    ///     if (reader.WaitForCard(TimeSpan.FromSeconds(10)))
    ///         Console.WriteLine(reader.Read().Name);
    /// }
    /// </code>
    /// </example>
    public sealed class CardReader : IDisposable
    {
        /// <summary>1001, the usual port of a desktop USB reader; serial readers are on ports 1 to 16.</summary>
        public const int DefaultPort = 1001;

        private static readonly TimeSpan DefaultPollInterval = TimeSpan.FromMilliseconds(100);

        private readonly NativeFunctions native;
        private readonly VelkLibrary library;
        private bool open;

        /// <summary>Opens the reader on <paramref name="port"/> through <see cref="VelkLibrary.Default"/>.</summary>
        /// <param name="port">The reader's port.</param>
        /// <exception cref="DllNotFoundException">The library cannot be loaded.</exception>
        /// <exception cref="VelkException">The port does not open (<see cref="VelkStep.OpenPort"/>).</exception>
        public CardReader(int port = DefaultPort)
            : this(VelkLibrary.Default, port)
        {
        }

        /// <summary>Opens the reader on <paramref name="port"/> through <paramref name="library"/>.</summary>
        /// <param name="library">The loaded library.</param>
        /// <param name="port">The reader's port.</param>
        /// <exception cref="ArgumentNullException"><paramref name="library"/> is null.</exception>
        /// <exception cref="VelkException">The port does not open (<see cref="VelkStep.OpenPort"/>).</exception>
        public CardReader(VelkLibrary library, int port)
        {
            if (library == null)
                throw new ArgumentNullException("library");
            native = library.Native;
            this.library = library;
            Port = port;
            VelkException.ThrowUnlessOk(native.OpenPort(port, 0), VelkStep.OpenPort, port);
            open = true;
        }

        /// <summary>The reader's port.</summary>
        public int Port { get; private set; }

        /// <summary>
        /// Finds and selects the card on the reader.
        /// </summary>
        /// <returns>True when a card is ready to be read; false when there is no card (the reader reports
        /// <see cref="VelkStatus.NoCard"/> or <see cref="VelkStatus.NoCardToSelect"/>).</returns>
        /// <exception cref="VelkException">The reader fails otherwise (<see cref="VelkStep.FindCard"/>).</exception>
        /// <exception cref="ObjectDisposedException">The reader is closed.</exception>
        public bool FindCard()
        {
            int status = Native().FindCard(Port);
            if (status == VelkStatus.NoCard || status == VelkStatus.NoCardToSelect)
                return false;
            VelkException.ThrowUnlessOk(status, VelkStep.FindCard, Port);
            return true;
        }

        /// <summary>Tries <see cref="FindCard"/> every 100 ms until a card is there or <paramref name="timeout"/> has passed.</summary>
        /// <returns>True when a card is ready to be read, false when none came in time.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="timeout"/> is negative.</exception>
        /// <exception cref="VelkException">The reader fails (<see cref="VelkStep.FindCard"/>).</exception>
        /// <exception cref="ObjectDisposedException">The reader is closed.</exception>
        public bool WaitForCard(TimeSpan timeout)
        {
            return WaitForCard(timeout, DefaultPollInterval);
        }

        /// <summary>Tries <see cref="FindCard"/> every <paramref name="pollInterval"/> until a card is there or
        /// <paramref name="timeout"/> has passed.</summary>
        /// <returns>True when a card is ready to be read, false when none came in time.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="timeout"/> is negative or
        /// <paramref name="pollInterval"/> not positive.</exception>
        /// <exception cref="VelkException">The reader fails (<see cref="VelkStep.FindCard"/>).</exception>
        /// <exception cref="ObjectDisposedException">The reader is closed.</exception>
        public bool WaitForCard(TimeSpan timeout, TimeSpan pollInterval)
        {
            if (timeout < TimeSpan.Zero)
                throw new ArgumentOutOfRangeException("timeout", "the timeout is negative");
            if (pollInterval <= TimeSpan.Zero)
                throw new ArgumentOutOfRangeException("pollInterval", "the poll interval is not positive");
            Stopwatch waited = Stopwatch.StartNew();
            while (!FindCard())
            {
                TimeSpan left = timeout - waited.Elapsed;
                if (left <= TimeSpan.Zero)
                    return false;
                Thread.Sleep(left < pollInterval ? left : pollInterval);
            }
            return true;
        }

        /// <summary>
        /// Reads the selected card: its text, decoded, the photo as a BMP image and, with
        /// <see cref="ReadMode.WithFingerprint"/>, the fingerprint data.
        /// </summary>
        /// <param name="mode">What to read.</param>
        /// <exception cref="VelkException">
        /// The read fails (<see cref="VelkStep.ReadCard"/>): a reader status, a text that does not decode
        /// (162 to 164), the photo decoder missing or failing (165, 166), a mode other than the two (161).
        /// </exception>
        /// <exception cref="ObjectDisposedException">The reader is closed.</exception>
        public unsafe Card Read(ReadMode mode = ReadMode.TextAndPhoto)
        {
            NativeFunctions functions = Native();
            bool withFingerprint = mode == ReadMode.WithFingerprint;
            var record = new byte[CardLayout.RecordSize];
            var photo = new byte[CardLayout.PhotoBmpSize];
            var fingerprint = withFingerprint ? new byte[CardLayout.FingerprintSize] : null;
            int photoLength = 0;
            uint fingerprintLength = 0;
            int status;
            fixed (byte* recordBytes = record)
            fixed (byte* photoBytes = photo)
            fixed (byte* fingerprintBytes = fingerprint)
                status = functions.ReadCard(Port, recordBytes, photoBytes, &photoLength, fingerprintBytes,
                                            withFingerprint ? &fingerprintLength : null, (int)mode);
            VelkException.ThrowUnlessOk(status, VelkStep.ReadCard, Port);
            return Card.FromRecord(record, photo, withFingerprint ? Prefix(fingerprint, fingerprintLength) : null, library);
        }

        /// <summary>The identity of the reader's security module (SAM), as the reader reports it.</summary>
        /// <exception cref="VelkException">The reader fails (<see cref="VelkStep.GetSamId"/>).</exception>
        /// <exception cref="ObjectDisposedException">The reader is closed.</exception>
        public unsafe string GetSamId()
        {
            NativeFunctions functions = Native();
            byte* samId = stackalloc byte[CardLayout.SamIdSize];
            VelkException.ThrowUnlessOk(functions.GetSamId(Port, samId, 0), VelkStep.GetSamId, Port);
            int length = 0;
            while (length < CardLayout.SamIdSize && samId[length] != 0)
                length++;
            return Encoding.ASCII.GetString(Copy(samId, length));
        }

        /// <summary>The port's baud rate.</summary>
        /// <exception cref="VelkException">The reader fails (<see cref="VelkStep.GetBaudRate"/>).</exception>
        /// <exception cref="ObjectDisposedException">The reader is closed.</exception>
        public unsafe uint GetBaudRate()
        {
            NativeFunctions functions = Native();
            uint baud = 0;
            VelkException.ThrowUnlessOk(functions.GetBaud(Port, &baud, 0), VelkStep.GetBaudRate, Port);
            return baud;
        }

        /// <summary>Changes the port's baud rate, for example to 9600 or 115200.</summary>
        /// <param name="baud">The new rate.</param>
        /// <exception cref="VelkException">
        /// The reader fails or refuses the rate (<see cref="VelkStep.GetBaudRate"/> or <see cref="VelkStep.SetBaudRate"/>).
        /// </exception>
        /// <exception cref="ObjectDisposedException">The reader is closed.</exception>
        public void SetBaudRate(uint baud)
        {
            uint current = GetBaudRate(); // the reader wants the rate it is changing from
            VelkException.ThrowUnlessOk(Native().SetBaud(Port, current, baud, 0), VelkStep.SetBaudRate, Port);
        }

        /// <summary>Closes the port. Closing a closed reader does nothing.</summary>
        /// <exception cref="VelkException">The reader fails to close the port (<see cref="VelkStep.ClosePort"/>);
        /// the reader counts as closed all the same.</exception>
        public void Close()
        {
            if (!open)
                return;
            open = false;
            VelkException.ThrowUnlessOk(native.ClosePort(Port, 0), VelkStep.ClosePort, Port);
        }

        /// <summary>
        /// Closes the port. Unlike <see cref="Close"/> it never throws, so that it cannot hide the exception
        /// that ends a <c>using</c> block; call <see cref="Close"/> to learn whether closing succeeded.
        /// </summary>
        public void Dispose()
        {
            if (!open)
                return;
            open = false;
            native.ClosePort(Port, 0);
        }

        private NativeFunctions Native()
        {
            if (!open)
                throw new ObjectDisposedException("CardReader", "the reader on port " + Port + " is closed");
            return native;
        }

        // The reader reports the length; never trust it past the buffer.
        private static byte[] Prefix(byte[] data, uint length)
        {
            if (length >= data.Length)
                return data;
            var prefix = new byte[length];
            Array.Copy(data, prefix, (int)length);
            return prefix;
        }

        private static unsafe byte[] Copy(byte* bytes, int length)
        {
            var copy = new byte[length];
            for (int i = 0; i < length; i++)
                copy[i] = bytes[i];
            return copy;
        }
    }
}
