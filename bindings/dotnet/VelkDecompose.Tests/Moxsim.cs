using System;
using System.Runtime.InteropServices;

namespace VelkDecompose.Tests
{
    // The simulated reader's control interface, and its raw read, so that the
    // tests can make any step fail, see which calls arrived and take a card's
    // text block exactly as the library gets it. The library has loaded the
    // same libmoxapi.so, so both share one simulated reader.
    public static class Moxsim
    {
        private const string Library = "libmoxapi.so";

        public enum Function
        {
            OpenPort,
            ClosePort,
            GetComBaud,
            SetComBaud,
            ResetSam,
            GetSamStatus,
            GetSamIdToStr,
            StartFindIdCard,
            SelectIdCard,
            ReadBaseMsg,
            ReadBaseFpMsg,
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct Call
        {
            internal int Port;
            internal int Flag;
            internal uint Value0;
            internal uint Value1;
            internal IntPtr Pointer0, Pointer1, Pointer2, Pointer3, Pointer4, Pointer5;
        }

        [DllImport(Library, EntryPoint = "moxsim_reset")]
        internal static extern void Reset();

        [DllImport(Library, EntryPoint = "moxsim_set_card")]
        internal static extern void SetCard(byte[] text, byte[] photo, byte[] fingerprint, uint fingerprintLen);

        [DllImport(Library, EntryPoint = "moxsim_load_card_file")]
        internal static extern int LoadCardFile(string path);

        [DllImport(Library, EntryPoint = "moxsim_set_card_present")]
        internal static extern void SetCardPresent(int present);

        [DllImport(Library, EntryPoint = "moxsim_force_status")]
        internal static extern void ForceStatus(Function function, int status);

        [DllImport(Library, EntryPoint = "moxsim_call_count")]
        internal static extern uint CallCount(Function function);

        [DllImport(Library, EntryPoint = "moxsim_last_call")]
        internal static extern int LastCall(Function function, out Call call);

        [DllImport(Library, EntryPoint = "MOX_OpenPort")]
        private static extern int OpenPort(int port, int flag);

        [DllImport(Library, EntryPoint = "MOX_ClosePort")]
        private static extern int ClosePort(int port, int flag);

        [DllImport(Library, EntryPoint = "MOX_StartFindIDCard")]
        private static extern int StartFindIdCard(int port, byte[] info, int flag);

        [DllImport(Library, EntryPoint = "MOX_SelectIDCard")]
        private static extern int SelectIdCard(int port, byte[] info, int flag);

        [DllImport(Library, EntryPoint = "MOX_ReadBaseMsg")]
        private static extern int ReadBaseMsg(int port, [Out] byte[] text, out uint textLen, [Out] byte[] photo,
                                              out uint photoLen, int flag);

        // The 256-byte text block and 1024-byte photo the reader serves for a card file.
        internal static byte[] TextBlockOf(string cardFile, out byte[] photo)
        {
            Expect("loading " + cardFile, LoadCardFile(cardFile), 144);
            const int port = 1016;
            var info = new byte[8];
            var text = new byte[256];
            photo = new byte[1024];
            uint textLen, photoLen;
            Expect("opening", OpenPort(port, 0), 144);
            Expect("finding", StartFindIdCard(port, info, 0), 159);
            Expect("selecting", SelectIdCard(port, info, 0), 144);
            Expect("reading", ReadBaseMsg(port, text, out textLen, photo, out photoLen, 0), 144);
            Expect("closing", ClosePort(port, 0), 144);
            return text;
        }

        internal static byte[] TextBlockOf(string cardFile)
        {
            byte[] photo;
            return TextBlockOf(cardFile, out photo);
        }

        private static void Expect(string step, int status, int wanted)
        {
            if (status != wanted)
                throw new InvalidOperationException("simulated reader: " + step + " returned " + status);
        }
    }
}
