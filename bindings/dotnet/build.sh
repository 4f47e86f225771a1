# Sourced with $here (this folder) and $out (the output folder) set: compiles
# the binding from exactly the sources its .csproj lists, then the tests and
# the benchmark, with Mono's C# compiler.
mkdir -p "$out"
csc_flags=(-nologo -unsafe -langversion:7.2 -warn:4 -warnaserror+ -debug)

sources_of() { # the <Compile Include="..."/> items of a project, as paths
    sed -n 's/.*<Compile Include="\([^"]*\)".*/\1/p' "$1" | sed "s|^|$(dirname "$1")/|"
}

mapfile -t library_sources < <(sources_of "$here/VelkDecompose/VelkDecompose.csproj")
mcs "${csc_flags[@]}" -target:library -doc:"$out/VelkDecompose.xml" \
    -out:"$out/VelkDecompose.Net.dll" "${library_sources[@]}"
mcs "${csc_flags[@]}" -target:library -out:"$out/VelkDecompose.Tests.dll" \
    -r:"$out/VelkDecompose.Net.dll" -r:System.Web.Extensions -pkg:nunit \
    "$here"/VelkDecompose.Tests/*.cs
mcs "${csc_flags[@]}" -target:exe -out:"$out/Example.exe" -r:"$out/VelkDecompose.Net.dll" \
    "$here/Example/Program.cs"
mcs "${csc_flags[@]}" -target:exe -out:"$out/Benchmark.exe" -r:"$out/VelkDecompose.Net.dll" \
    "$here/Benchmark/Benchmark.cs" "$here/VelkDecompose.Tests/Moxsim.cs"
