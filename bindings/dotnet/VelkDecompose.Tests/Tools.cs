using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Text;
using System.Web.Script.Serialization;

namespace VelkDecompose.Tests
{
    // The environment the bindings' leg sets, and the command-line tools of
    // the release build that say what the binding must give.
    internal static class Tools
    {
        /// <summary>Keeps a card's JSON in the folder VELK_JSON_OUT names, if it names one, for
        /// run-tests.sh to hold against the card schema.</summary>
        internal static void SaveJson(string name, string json)
        {
            string folder = Environment.GetEnvironmentVariable("VELK_JSON_OUT");
            if (string.IsNullOrEmpty(folder))
                return;
            Directory.CreateDirectory(folder);
            File.WriteAllText(Path.Combine(folder, "dotnet-" + name + ".json"), json);
        }

        internal static string BuildDir
        {
            get { return Required("VELK_BUILD_DIR"); }
        }

        internal static string BinDir
        {
            get { return Path.Combine(BuildDir, "bin"); }
        }

        // The checkout the suite belongs to: the shared test data lives there.
        internal static string RepositoryDir
        {
            get { return Path.GetFullPath(Path.Combine(Required("VELK_SAMPLES"), "..", "..")); }
        }

        internal static string CardFieldsFile
        {
            get { return Required("VELK_CARD_FIELDS"); }
        }

        internal static string Sample(string name)
        {
            return Path.Combine(Required("VELK_SAMPLES"), name + ".card");
        }

        internal static string LibraryPath
        {
            get { return Path.Combine(BinDir, "libVelkDecompose.so.1"); }
        }

        // Runs a tool of the build; its standard output and error as UTF-8.
        internal static int Run(string tool, string arguments, IDictionary<string, string> environment,
                                out string stdout, out string stderr)
        {
            return RunProgram(Path.Combine(BinDir, tool), arguments, environment, null, out stdout, out stderr);
        }

        // Runs a program; a variable set to null in `environment` is removed.
        internal static int RunProgram(string program, string arguments, IDictionary<string, string> environment,
                                       string folder, out string stdout, out string stderr)
        {
            var start = new ProcessStartInfo(program, arguments)
            {
                WorkingDirectory = folder ?? Environment.CurrentDirectory,
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                StandardOutputEncoding = new UTF8Encoding(false),
                StandardErrorEncoding = new UTF8Encoding(false),
            };
            start.EnvironmentVariables.Remove("MOXSIM_CARD");
            if (environment != null)
                foreach (KeyValuePair<string, string> variable in environment)
                    if (variable.Value == null)
                        start.EnvironmentVariables.Remove(variable.Key);
                    else
                        start.EnvironmentVariables[variable.Key] = variable.Value;
            using (Process process = Process.Start(start))
            {
                var error = process.StandardError.ReadToEndAsync();
                stdout = process.StandardOutput.ReadToEnd();
                stderr = error.Result;
                process.WaitForExit();
                return process.ExitCode;
            }
        }

        internal static string RunOk(string tool, string arguments, IDictionary<string, string> environment)
        {
            string stdout, stderr;
            int exit = Run(tool, arguments, environment, out stdout, out stderr);
            if (exit != 0)
                throw new InvalidOperationException(tool + " " + arguments + " exited " + exit + ": " + stderr);
            return stdout;
        }

        internal static Dictionary<string, object> ParseJson(string json)
        {
            return (Dictionary<string, object>)new JavaScriptSerializer().DeserializeObject(json);
        }

        internal static string TempFile(string extension = "")
        {
            return Path.Combine(Path.GetTempPath(), "velk-dotnet-" + Guid.NewGuid().ToString("N") + extension);
        }

        // The day the tools and the binding take as today in comparisons.
        internal const string Today = "2026-12-23";

        internal static DateTime TodayDate
        {
            get { return new DateTime(2026, 12, 23); }
        }

        private static string Required(string name)
        {
            string value = Environment.GetEnvironmentVariable(name);
            if (string.IsNullOrEmpty(value))
                throw new InvalidOperationException(name + " is not set: run the tests with run-tests.sh");
            return value;
        }
    }
}
