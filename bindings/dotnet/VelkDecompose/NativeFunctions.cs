using System;
using System.Runtime.InteropServices;

namespace VelkDecompose
{
    // The library's exports as the binding calls them. Winapi is standard
    // call on 32-bit Windows and the platform's own convention everywhere
    // else, so the same declarations serve every build of the library.
    internal sealed unsafe class NativeFunctions
    {
        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int CardInfoDecode(byte* text, byte* record);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int PortCall(int port, int flag);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int GetComBaud(int port, uint* baud, int flag);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int SetComBaud(int port, uint currentBaud, uint newBaud, int flag);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int GetSamIdToStr(int port, byte* samId, int flag);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int FindIdCard(int port);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int ReadIdCard(int port, byte* record, byte* photoBmp, int* photoBmpLen,
                                         byte* fingerprint, uint* fingerprintLen, int mode);

        internal readonly CardInfoDecode Decode;
        internal readonly PortCall OpenPort;
        internal readonly PortCall ClosePort;
        internal readonly GetComBaud GetBaud;
        internal readonly SetComBaud SetBaud;
        internal readonly GetSamIdToStr GetSamId;
        internal readonly FindIdCard FindCard;
        internal readonly ReadIdCard ReadCard;

        internal NativeFunctions(IntPtr library, string location)
        {
            Decode = Bind<CardInfoDecode>(library, location, "cardInfoDecode");
            OpenPort = Bind<PortCall>(library, location, "VELK_OpenPort");
            ClosePort = Bind<PortCall>(library, location, "VELK_ClosePort");
            GetBaud = Bind<GetComBaud>(library, location, "VELK_GetCOMBaud");
            SetBaud = Bind<SetComBaud>(library, location, "VELK_SetCOMBaud");
            GetSamId = Bind<GetSamIdToStr>(library, location, "VELK_GetSAMIDToStr");
            FindCard = Bind<FindIdCard>(library, location, "VELK_FindIDCard");
            ReadCard = Bind<ReadIdCard>(library, location, "VELK_ReadIDCard");
        }

        private static T Bind<T>(IntPtr library, string location, string name) where T : class
        {
            IntPtr function = NativeLoader.FindSymbol(library, name);
            if (function == IntPtr.Zero)
                throw new DllNotFoundException(
                    "'" + location + "' was loaded but is not the VelkDecompose library: it does not export " +
                    name);
            return (T)(object)Marshal.GetDelegateForFunctionPointer(function, typeof(T));
        }
    }
}
