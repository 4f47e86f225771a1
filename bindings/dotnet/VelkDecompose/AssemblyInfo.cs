using System.Runtime.CompilerServices;

// The tests hold the binding's record layout and status texts against the
// library's own; the benchmark times the bare decode call beside Decode.
[assembly: InternalsVisibleTo("VelkDecompose.Tests")]
[assembly: InternalsVisibleTo("Benchmark")]
