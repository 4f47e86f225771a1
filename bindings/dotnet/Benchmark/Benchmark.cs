using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Text;
using VelkDecompose.Tests;

namespace VelkDecompose.Benchmark
{
    // Decoding one text block into a Card beside its floor, the bare call of
    // cardInfoDecode through the same function pointer, in one process with
    // the library loaded once. Writes Google Benchmark's JSON layout.
    internal static class Program
    {
        private const int Repetitions = 15;
        private static readonly TimeSpan RepetitionTime = TimeSpan.FromMilliseconds(100);

        private static int Main(string[] args)
        {
            if (args.Length != 2)
            {
                Console.Error.WriteLine("usage: Benchmark.exe CARD_FILE OUT.json");
                return 2;
            }
            VelkLibrary library = VelkLibrary.Default;
            byte[] text = Moxsim.TextBlockOf(args[0]);
            var record = new byte[CardLayout.RecordSize];

            // What the card core adds when a read card is judged: its checks, and
            // its JSON as velk-read prints it, on a fixed day.
            Card card = library.Decode(text);
            var day = new DateTime(2026, 12, 23);
            var operations = new List<KeyValuePair<string, Action>>
            {
                Row("binding-dotnet/floor", () => DecodeRaw(library, text, record)),
                Row("binding-dotnet/decode", () => library.Decode(text)),
                Row("binding-dotnet/checks", () => card.Checks(day)),
                Row("binding-dotnet/json", () => card.ToJson(day)),
            };
            var times = operations.ToDictionary(o => o.Key, o => new List<double>());
            foreach (var operation in operations)
                Time(operation.Value, 1000); // JIT and caches
            // Repetitions alternate, so that both meet the same disturbances.
            for (int repetition = 0; repetition < Repetitions; repetition++)
                foreach (var operation in operations)
                    times[operation.Key].Add(NanosecondsPerCall(operation.Value));

            File.WriteAllText(args[1], Json(operations.Select(o => o.Key), times));
            foreach (var operation in operations)
                Console.WriteLine("{0,-24} {1,10:F1} ns", operation.Key, Median(times[operation.Key]));
            return 0;
        }

        private static KeyValuePair<string, Action> Row(string name, Action operation)
        {
            return new KeyValuePair<string, Action>(name, operation);
        }

        private static unsafe void DecodeRaw(VelkLibrary library, byte[] text, byte[] record)
        {
            fixed (byte* input = text)
            fixed (byte* output = record)
                if (library.Native.Decode(input, output) != VelkStatus.Ok)
                    throw new InvalidOperationException("the sample card does not decode");
        }

        private static double NanosecondsPerCall(Action operation)
        {
            long calls = 1000;
            while (true)
            {
                TimeSpan taken = Time(operation, calls);
                if (taken >= RepetitionTime)
                    return taken.Ticks * (1e9 / TimeSpan.TicksPerSecond) / calls;
                calls *= 2;
            }
        }

        private static TimeSpan Time(Action operation, long calls)
        {
            Stopwatch watch = Stopwatch.StartNew();
            for (long i = 0; i < calls; i++)
                operation();
            return watch.Elapsed;
        }

        private static double Median(List<double> values)
        {
            var sorted = values.OrderBy(v => v).ToList();
            return sorted[sorted.Count / 2];
        }

        private static string Json(IEnumerable<string> names, Dictionary<string, List<double>> times)
        {
            var json = new StringBuilder();
            json.Append("{\n  \"context\": {\"executable\": \"Benchmark.exe\", \"runtime\": \"")
                .Append(Environment.Version).Append("\", \"repetitions\": ").Append(Repetitions)
                .Append(", \"statistic\": \"median\"},\n  \"benchmarks\": [");
            string separator = "\n";
            foreach (string name in names)
            {
                string time = Median(times[name]).ToString("F2", CultureInfo.InvariantCulture);
                json.Append(separator).Append("    {\"name\": \"").Append(name)
                    .Append("\", \"run_type\": \"aggregate\", \"aggregate_name\": \"median\", \"real_time\": ")
                    .Append(time).Append(", \"cpu_time\": ").Append(time).Append(", \"time_unit\": \"ns\"}");
                separator = ",\n";
            }
            return json.Append("\n  ]\n}\n").ToString();
        }
    }
}
