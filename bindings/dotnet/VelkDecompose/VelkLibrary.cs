using System;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace VelkDecompose
{
    /// <summary>
    /// The loaded native VelkDecompose library: decodes text blocks and opens
    /// card readers. Load it once and keep it; it stays loaded for the life of
    /// the process. Every method may be called from several threads at once.
    /// </summary>
    public sealed class VelkLibrary
    {
        /// <summary>
        /// The environment variable that names the library's full path, for
        /// an application whose library is not where the system looks.
        /// </summary>
        public const string PathVariable = "VELK_LIBRARY";

        private static readonly object DefaultLock = new object();
        private static VelkLibrary defaultLibrary;

        internal readonly NativeFunctions Native;
        internal readonly CoreFunctions Core;

        private VelkLibrary(IntPtr handle, string location)
        {
            Location = location;
            Native = new NativeFunctions(handle, location);
            Core = CoreFunctions.Beside(location);
        }

        /// <summary>
        /// The library's file name on this platform: <c>VelkDecompose.dll</c>
        /// on Windows, <c>libVelkDecompose.so.1</c> elsewhere.
        /// </summary>
        public static string PlatformFileName
        {
            get { return NativeLoader.IsWindows ? "VelkDecompose.dll" : "libVelkDecompose.so.1"; }
        }

        /// <summary>The path or file name the library was loaded by.</summary>
        public string Location { get; private set; }

        /// <summary>
        /// The library that <see cref="Card.Decode"/> and
        /// the <see cref="CardReader"/> constructor without a library use: loaded by <see cref="Load()"/> on
        /// first use and then kept. A failed load is tried again on the next use.
        /// </summary>
        /// <exception cref="DllNotFoundException">The library cannot be loaded.</exception>
        public static VelkLibrary Default
        {
            get
            {
                lock (DefaultLock)
                {
                    if (defaultLibrary == null)
                        defaultLibrary = Load();
                    return defaultLibrary;
                }
            }
        }

        /// <summary>
        /// Loads the library from the path in <c>VELK_LIBRARY</c> when that is
        /// set, otherwise by <see cref="PlatformFileName"/>: first beside this
        /// assembly, then through the system's own search (the application's
        /// folder and PATH on Windows; LD_LIBRARY_PATH and the system's library
        /// folders on Linux).
        /// </summary>
        /// <exception cref="DllNotFoundException">
        /// The library cannot be loaded; the message names every path tried and why it failed.
        /// </exception>
        public static VelkLibrary Load()
        {
            string fromEnvironment = Environment.GetEnvironmentVariable(PathVariable);
            if (!string.IsNullOrEmpty(fromEnvironment))
                return LoadFirst(new[] { fromEnvironment }, " (from " + PathVariable + ")");
            var candidates = new List<string>();
            string besideAssembly = BesideAssembly(PlatformFileName);
            if (besideAssembly != null)
                candidates.Add(besideAssembly);
            candidates.Add(PlatformFileName);
            return LoadFirst(candidates, "");
        }

        /// <summary>Loads the library from the path the application names.</summary>
        /// <param name="path">The library file, for example <c>/opt/velkdecompose/lib/libVelkDecompose.so.1</c>.</param>
        /// <exception cref="ArgumentException"><paramref name="path"/> is null or empty.</exception>
        /// <exception cref="DllNotFoundException">The library cannot be loaded from there.</exception>
        public static VelkLibrary Load(string path)
        {
            if (string.IsNullOrEmpty(path))
                throw new ArgumentException("a library path is needed", "path");
            return LoadFirst(new[] { path }, "");
        }

        /// <summary>
        /// Decodes a card's 256-byte text block, as a reader returns it, into a
        /// <see cref="Card"/> (without photo or fingerprint data).
        /// </summary>
        /// <param name="textBlock">Exactly 256 bytes of UCS-2 card text.</param>
        /// <exception cref="ArgumentNullException"><paramref name="textBlock"/> is null.</exception>
        /// <exception cref="ArgumentException"><paramref name="textBlock"/> is not 256 bytes long.</exception>
        /// <exception cref="VelkException">
        /// The text does not decode (status 162 to 164); <see cref="VelkException.Step"/> is
        /// <see cref="VelkStep.Decode"/>.
        /// </exception>
        public unsafe Card Decode(byte[] textBlock)
        {
            if (textBlock == null)
                throw new ArgumentNullException("textBlock");
            if (textBlock.Length != CardLayout.TextBlockSize)
                throw new ArgumentException("a text block is " + CardLayout.TextBlockSize +
                                            " bytes, not " + textBlock.Length, "textBlock");
            byte* record = stackalloc byte[CardLayout.RecordSize];
            int status;
            fixed (byte* text = textBlock)
                status = Native.Decode(text, record);
            VelkException.ThrowUnlessOk(status, VelkStep.Decode, 0);
            return Card.FromTextBlock(textBlock, record, this);
        }

        // The record of a text block that decoded once, for the card core.
        internal unsafe byte[] DecodeRecord(byte[] textBlock)
        {
            var record = new byte[CardLayout.RecordSize];
            int status;
            fixed (byte* text = textBlock)
            fixed (byte* output = record)
                status = Native.Decode(text, output);
            VelkException.ThrowUnlessOk(status, VelkStep.Decode, 0);
            return record;
        }

        /// <summary>Where the card core was loaded from: beside the library, or by its name when the library was.</summary>
        public string CardCoreLocation
        {
            get { return Core.Location; }
        }

        /// <summary>
        /// A card of <paramref name="kind"/> whose record holds the given field texts and nothing else, as the
        /// shared tables of cases give cards; for tests of an application's handling of cards.
        /// </summary>
        /// <param name="kind">The kind of card.</param>
        /// <param name="fields">Texts by field key, such as name = "张伟".</param>
        /// <returns>The card, without photo or fingerprint data.</returns>
        /// <exception cref="ArgumentException">The kind has no such field, or a text does not fit it.</exception>
        public Card CardOf(CardKind kind, IEnumerable<KeyValuePair<string, string>> fields)
        {
            if (fields == null)
                throw new ArgumentNullException("fields");
            return Card.FromFields(kind, fields, this);
        }

        /// <summary>Opens a card reader on <paramref name="port"/>; see <see cref="CardReader"/>.</summary>
        public CardReader OpenReader(int port = CardReader.DefaultPort)
        {
            return new CardReader(this, port);
        }

        private static VelkLibrary LoadFirst(IEnumerable<string> candidates, string origin)
        {
            var failures = new StringBuilder();
            string lackingReader = null;
            foreach (string candidate in candidates)
            {
                string error;
                IntPtr handle = NativeLoader.TryLoad(candidate, out error);
                if (handle != IntPtr.Zero)
                    return new VelkLibrary(handle, candidate);
                failures.Append(failures.Length == 0 ? "" : "; ")
                        .Append('\'').Append(candidate).Append('\'').Append(origin)
                        .Append(": ").Append(error);
                if (lackingReader == null && LacksReaderLibrary(candidate, error))
                    lackingReader = candidate;
            }
            if (lackingReader != null)
                throw new DllNotFoundException(
                    "the VelkDecompose library could not be loaded: " + lackingReader + " was found, but the " +
                    "reader vendor's library " + ReaderFileName + " that it needs is missing: install the reader " +
                    "vendor's " + ReaderFileName + ", which comes with the reader (beside the application on " +
                    "Windows, where the system finds libraries elsewhere); for development and tests, the " +
                    "simulated reader of the SDK zip's or the .tar.gz's stand-ins. Tried " + failures);
            throw new DllNotFoundException("the VelkDecompose library could not be loaded; tried " + failures +
                                           ". Point at the library with " + PathVariable + "=/path/to/" +
                                           PlatformFileName + " (a source build has it in build/release/bin/) " +
                                           "or VelkLibrary.Load(\"/path/to/" + PlatformFileName + "\")");
        }

        // The reader vendor's library, which the library imports.
        private static string ReaderFileName
        {
            get { return NativeLoader.IsWindows ? "moxapi.dll" : "libmoxapi.so"; }
        }

        // Whether `candidate` was found and it is the reader vendor's library
        // it imports that is missing. Linux's loader names the missing
        // library; Windows says only that a module was not found (126), which
        // for a file that is there is a library it imports: the reader's, the
        // only one it has beyond the system's.
        private static bool LacksReaderLibrary(string candidate, string error)
        {
            if (error != null && error.Contains(ReaderFileName))
                return true;
            return NativeLoader.IsWindows && File.Exists(candidate) && error == "Windows error 126";
        }

        private static string BesideAssembly(string fileName)
        {
            string assembly = typeof(VelkLibrary).Assembly.Location;
            if (string.IsNullOrEmpty(assembly))
                return null; // loaded from memory: there is no folder to look in
            string path = Path.Combine(Path.GetDirectoryName(assembly), fileName);
            // An assembly built under the native library's name must not be
            // taken for it.
            if (string.Equals(Path.GetFullPath(path), Path.GetFullPath(assembly), StringComparison.OrdinalIgnoreCase))
                return null;
            return File.Exists(path) ? path : null;
        }
    }
}
