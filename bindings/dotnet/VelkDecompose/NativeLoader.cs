using System;
using System.Runtime.InteropServices;

namespace VelkDecompose
{
    // Loads a native library by path or name and looks up its functions.
    // netstandard2.0 has no NativeLibrary class, so this is the small part of
    // it the binding needs, over the system loader of Windows or of a POSIX
    // system. Libraries stay loaded for the life of the process.
    internal static class NativeLoader
    {
        internal static bool IsWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        // The handle, or IntPtr.Zero with the system loader's reason.
        internal static IntPtr TryLoad(string pathOrName, out string error)
        {
            return IsWindows ? Windows.Load(pathOrName, out error) : Posix.Load(pathOrName, out error);
        }

        // The address of an exported function, or IntPtr.Zero.
        internal static IntPtr FindSymbol(IntPtr library, string name)
        {
            return IsWindows ? Windows.GetProcAddress(library, name) : Posix.Symbol(library, name);
        }

        private static class Windows
        {
            // A library named by path has its own dependency (moxapi.dll)
            // looked for in its folder first, as for an application beside it.
            private const uint LoadWithAlteredSearchPath = 0x00000008;

            [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
            private static extern IntPtr LoadLibraryExW(string fileName, IntPtr reserved, uint flags);

            [DllImport("kernel32", CharSet = CharSet.Ansi, ExactSpelling = true)]
            internal static extern IntPtr GetProcAddress(IntPtr module, string procName);

            internal static IntPtr Load(string pathOrName, out string error)
            {
                bool isPath = pathOrName.IndexOfAny(new[] { '\\', '/' }) >= 0;
                IntPtr handle = LoadLibraryExW(pathOrName, IntPtr.Zero,
                                               isPath ? LoadWithAlteredSearchPath : 0);
                error = handle == IntPtr.Zero ? "Windows error " + Marshal.GetLastWin32Error() : null;
                return handle;
            }
        }

        private static class Posix
        {
            private const int RtldNow = 2;

            // glibc before 2.34 has the loader functions only in libdl; later
            // versions and other C libraries have them in the C library.
            private static readonly bool UseLibc = !HasLibdl();

            [DllImport("libdl.so.2", EntryPoint = "dlopen")]
            private static extern IntPtr DlOpen(string fileName, int flags);

            [DllImport("libdl.so.2", EntryPoint = "dlsym")]
            private static extern IntPtr DlSym(IntPtr handle, string symbol);

            [DllImport("libdl.so.2", EntryPoint = "dlerror")]
            private static extern IntPtr DlError();

            [DllImport("libc", EntryPoint = "dlopen")]
            private static extern IntPtr LibcDlOpen(string fileName, int flags);

            [DllImport("libc", EntryPoint = "dlsym")]
            private static extern IntPtr LibcDlSym(IntPtr handle, string symbol);

            [DllImport("libc", EntryPoint = "dlerror")]
            private static extern IntPtr LibcDlError();

            internal static IntPtr Load(string pathOrName, out string error)
            {
                LastError(); // forget an earlier failure
                IntPtr handle = UseLibc ? LibcDlOpen(pathOrName, RtldNow) : DlOpen(pathOrName, RtldNow);
                error = handle == IntPtr.Zero ? LastError() ?? "not loaded" : null;
                return handle;
            }

            internal static IntPtr Symbol(IntPtr library, string name)
            {
                return UseLibc ? LibcDlSym(library, name) : DlSym(library, name);
            }

            private static string LastError()
            {
                IntPtr message = UseLibc ? LibcDlError() : DlError();
                return message == IntPtr.Zero ? null : Marshal.PtrToStringAnsi(message);
            }

            private static bool HasLibdl()
            {
                try
                {
                    DlError();
                    return true;
                }
                catch (DllNotFoundException)
                {
                    return false;
                }
                catch (EntryPointNotFoundException)
                {
                    return false;
                }
            }
        }
    }
}
