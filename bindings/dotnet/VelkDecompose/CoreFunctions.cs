using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace VelkDecompose
{
    // The card core, VelkCard (VelkCard.h): dates, validity, checks, labels,
    // masking and the card's JSON, the library the tools and velk-serve call
    // too. It ships beside the VelkDecompose library and is loaded from the
    // folder that one was loaded from, or by its name when that one was. Its
    // constant strings belong to it: they are read, never freed, so they
    // come back as IntPtr, not string.
    internal sealed unsafe class CoreFunctions
    {
        internal const int English = 0;
        internal const int Chinese = 1;
        internal const int JsonPretty = 1;
        internal const int ErrDay = 183;
        internal const int ErrItem = 184;
        // What VelkCard.h promises is always enough.
        private const int JsonSize = 8192;
        private const int ChecksSize = 4096;
        private const int CheckCount = 6;

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate IntPtr StatusText(int status);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate IntPtr KindName(int kind, int language);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate IntPtr FieldLabel(int kind, byte* key, int language);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate IntPtr CheckTitle(int index, int language);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int RecordInts(byte* record, int which, int* values);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int ChecksText(byte* record, int today, byte* output, UIntPtr size, UIntPtr* needed);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int CheckItems(byte* items, byte* problem, UIntPtr size, UIntPtr* needed);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int MaskText(int style, byte* text, byte* output, UIntPtr size, UIntPtr* needed);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int SetField(byte* record, byte* key, byte* text);

        [UnmanagedFunctionPointer(CallingConvention.Winapi)]
        internal delegate int CardJson(byte* record, int status, int today, byte* items, int mask, int format,
                                       byte* output, UIntPtr size, UIntPtr* needed);

        internal readonly string Location;
        private readonly StatusText statusText;
        private readonly KindName kindName;
        private readonly FieldLabel fieldLabel;
        private readonly CheckTitle checkTitle;
        private readonly RecordInts date;
        private readonly RecordInts validity;
        private readonly RecordInts verdict;
        private readonly ChecksText checksText;
        private readonly CheckItems checkItems;
        private readonly MaskText maskText;
        private readonly SetField setField;
        private readonly CardJson json;
        // The checks' English titles, constants of the core's, asked for once.
        private readonly string[] checkTitles = new string[CheckCount];

        private CoreFunctions(IntPtr library, string location)
        {
            Location = location;
            statusText = Bind<StatusText>(library, "velk_card_status_text");
            kindName = Bind<KindName>(library, "velk_card_kind_name");
            fieldLabel = Bind<FieldLabel>(library, "velk_card_field_label");
            checkTitle = Bind<CheckTitle>(library, "velk_card_check_title");
            date = Bind<RecordInts>(library, "velk_card_date");
            validity = Bind<RecordInts>(library, "velk_card_validity");
            verdict = Bind<RecordInts>(library, "velk_card_verdict");
            checksText = Bind<ChecksText>(library, "velk_card_checks_text");
            checkItems = Bind<CheckItems>(library, "velk_card_check_items");
            maskText = Bind<MaskText>(library, "velk_card_mask_text");
            setField = Bind<SetField>(library, "velk_card_set_field");
            json = Bind<CardJson>(library, "velk_card_json");
            for (int index = 0; index < CheckCount; index++)
                checkTitles[index] = CheckTitleOf(index, English);
        }

        internal static string PlatformFileName
        {
            get { return NativeLoader.IsWindows ? "VelkCard.dll" : "libVelkCard.so.1"; }
        }

        // The core for a VelkDecompose library loaded from `library`.
        internal static CoreFunctions Beside(string library)
        {
            string folder = Path.GetDirectoryName(library);
            string location = string.IsNullOrEmpty(folder) ? PlatformFileName : Path.Combine(folder, PlatformFileName);
            string error;
            IntPtr handle = NativeLoader.TryLoad(location, out error);
            if (handle == IntPtr.Zero)
                throw new DllNotFoundException("the card core " + PlatformFileName + " for '" + library +
                                               "' could not be loaded from '" + location + "': " + error +
                                               ". It ships beside the VelkDecompose library in every package; " +
                                               "copy it there with the library");
            var core = new CoreFunctions(handle, location);
            VelkStatus.UseCore(core);
            return core;
        }

        internal string StatusTextOf(int status)
        {
            return Constant(statusText(status));
        }

        private T Bind<T>(IntPtr library, string name) where T : class
        {
            IntPtr function = NativeLoader.FindSymbol(library, name);
            if (function == IntPtr.Zero)
                throw new DllNotFoundException("'" + Location + "' was loaded but is not the card core: it does not " +
                                               "export " + name);
            return (T)(object)Marshal.GetDelegateForFunctionPointer(function, typeof(T));
        }

        internal static int Day(DateTime today)
        {
            return today.Year * 10000 + today.Month * 100 + today.Day;
        }

        private static void Check(int status)
        {
            if (status == ErrDay)
                throw new ArgumentOutOfRangeException("today", "no day the card core can judge a card on");
            VelkException.ThrowUnlessOk(status, VelkStep.CardCore, 0);
        }

        private static byte[] Utf8(string text)
        {
            return text == null ? null : Encoding.UTF8.GetBytes(text + "\0");
        }

        private static string Text(byte* bytes, int size)
        {
            int length = 0;
            while (length < size && bytes[length] != 0)
                length++;
            return Encoding.UTF8.GetString(bytes, length);
        }

        private static string Constant(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return null;
            var bytes = (byte*)text;
            int length = 0;
            while (bytes[length] != 0)
                length++;
            return Encoding.UTF8.GetString(bytes, length);
        }

        internal string KindNameOf(CardKind kind, int language)
        {
            return Constant(kindName((int)kind, language));
        }

        internal string FieldLabelOf(CardKind kind, string key, int language)
        {
            fixed (byte* k = Utf8(key))
                return Constant(fieldLabel((int)kind, k, language));
        }

        internal string CheckTitleOf(int index, int language)
        {
            return Constant(checkTitle(index, language));
        }

        // state, year, month, day (VelkCardDate)
        internal int[] DateOf(byte[] record, int which)
        {
            var values = new int[4];
            fixed (byte* r = record)
            fixed (int* v = values)
                Check(date(r, which, v));
            return values;
        }

        // state, hasDays, days (VelkCardValidity)
        internal int[] ValidityOf(byte[] record, DateTime today)
        {
            var values = new int[3];
            fixed (byte* r = record)
            fixed (int* v = values)
                Check(validity(r, Day(today), v));
            return values;
        }

        // verdict, failedChecks, firstFailed, then the validity (VelkCardVerdict)
        internal int[] VerdictOf(byte[] record, DateTime today)
        {
            var values = new int[6];
            fixed (byte* r = record)
            fixed (int* v = values)
                Check(verdict(r, Day(today), v));
            return values;
        }

        // Every check, from the core's flat text of them: per check its key,
        // result, code and reason, then each param as name, type ("s" text, "i"
        // integer) and value, and an empty name after the last; each part ends
        // in a NUL.
        internal CardCheck[] ChecksOf(byte[] record, DateTime today)
        {
            var found = new CardCheck[CheckCount];
            byte* text = stackalloc byte[ChecksSize];
            fixed (byte* r = record)
                Check(checksText(r, Day(today), text, (UIntPtr)ChecksSize, null));
            int at = 0;
            for (int index = 0; index < CheckCount; index++)
            {
                string key = Next(text, ChecksSize, ref at);
                string result = Next(text, ChecksSize, ref at);
                string code = Next(text, ChecksSize, ref at);
                string reason = Next(text, ChecksSize, ref at);
                var parameters = new List<KeyValuePair<string, object>>();
                for (string name = Next(text, ChecksSize, ref at); name.Length > 0; name = Next(text, ChecksSize, ref at))
                {
                    string type = Next(text, ChecksSize, ref at);
                    string value = Next(text, ChecksSize, ref at);
                    parameters.Add(new KeyValuePair<string, object>(
                        name, type == "i" ? (object)int.Parse(value, System.Globalization.CultureInfo.InvariantCulture)
                                          : value));
                }
                found[index] = new CardCheck(key, OutcomeOf(result), code, reason, checkTitles[index], parameters);
            }
            return found;
        }

        private static CheckOutcome OutcomeOf(string result)
        {
            return result == "ok" ? CheckOutcome.Ok : result == "failed" ? CheckOutcome.Failed : CheckOutcome.NotApplicable;
        }

        private static string Next(byte* bytes, int size, ref int at)
        {
            int start = at;
            int end = start;
            while (end < size && bytes[end] != 0)
                end++;
            at = Math.Min(end + 1, size);
            return Encoding.UTF8.GetString(bytes + start, end - start);
        }

        internal string JsonOf(byte[] record, DateTime today, string items, bool mask)
        {
            byte[] list = Utf8(items);
            if (list != null)
            {
                var problem = new byte[256];
                int status;
                fixed (byte* i = list)
                fixed (byte* p = problem)
                {
                    status = checkItems(i, p, (UIntPtr)problem.Length, null);
                    if (status == ErrItem)
                        throw new ArgumentException("items '" + items + "': " + Text(p, problem.Length), "items");
                }
                Check(status);
            }
            var output = new byte[JsonSize];
            fixed (byte* r = record)
            fixed (byte* i = list)
            fixed (byte* o = output)
            {
                Check(json(r, VelkStatus.Ok, Day(today), i, mask ? 1 : 0, JsonPretty, o, (UIntPtr)JsonSize, null));
                return Text(o, JsonSize).TrimEnd('\n'); // the binding's JSON has never ended in a line break
            }
        }

        internal string Mask(int style, string text)
        {
            byte[] input = Utf8(text);
            var output = new byte[input.Length];
            fixed (byte* i = input)
            fixed (byte* o = output)
            {
                Check(maskText(style, i, o, (UIntPtr)output.Length, null));
                return Text(o, output.Length);
            }
        }

        internal int Set(byte[] record, string key, string text)
        {
            fixed (byte* r = record)
            fixed (byte* k = Utf8(key))
            fixed (byte* t = Utf8(text))
                return setField(r, k, t);
        }
    }
}
