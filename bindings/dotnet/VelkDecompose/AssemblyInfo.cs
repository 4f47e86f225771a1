using System.Runtime.CompilerServices;

// The tests hold the binding's record layout and status texts against the
// library's own.
[assembly: InternalsVisibleTo("VelkDecompose.Tests")]
