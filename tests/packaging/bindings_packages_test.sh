#!/usr/bin/env bash
# The binding packages as an integrator gets them, from the folder that
# packaging/bindings.sh (and so scripts/release.sh) writes:
#
#   bash tests/packaging/bindings_packages_test.sh ARTIFACTS
#
# ARTIFACTS holds python/, java/ and node/. Every package carries the
# library and the card core of each platform it is for and nothing of the
# stand-ins; every
# stand-ins package carries the simulated reader and the photo decoder.
# Then each ecosystem's fresh project in a temporary folder, on each
# platform it can run on here (this machine; arm64 under qemu-aarch64;
# 64-bit Windows under Wine: tests/packaging/foreign_runtimes.sh), installs
# the package alone and fails with an error naming each place tried, then
# installs the stand-ins package too and reads the simulated reader's
# built-in card with nothing set: no VELK_LIBRARY, no LD_LIBRARY_PATH, no
# card file.
#   VELK_NPM_CACHE      npm's cache, also for the other platforms' Node.js
#                       (default in the build tree)
#   VELK_MAVEN_REPO     Maven's local repository for the fresh project
#                       (default in the build tree; our own artifacts are
#                       removed from it first, so that a stale copy is
#                       never the one tested)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
(($# == 1)) || { echo "usage: $0 ARTIFACTS" >&2; exit 2; }
artifacts=$(cd "$1" && pwd)
# shellcheck source=../../packaging/bindings.sh
source "$root/packaging/bindings.sh"
state=$root/build/packaging
npm_cache=${VELK_NPM_CACHE:-$state/npm-cache}
# shellcheck source=foreign_runtimes.sh
source "$root/tests/packaging/foreign_runtimes.sh"
work=$(mktemp -d)
trap 'foreign_stop; rm -rf "$work"' EXIT
fail() { echo "bindings packages: $*" >&2; exit 1; }

# Where each ecosystem's fresh project runs. Windows has no Python or Java
# here, nor 32-bit Node.js: those packages are checked by content only.
python_runs=(linux-x64 linux-arm64)
java_runs=(linux-x64 linux-arm64)
node_runs=(linux-x64 linux-arm64 win-x64)
# The other platforms' runtimes come while the tests before them run.
foreign_start "$work"

# clean PLATFORM PROGRAM ARGS...: runs a program of PLATFORM as from an
# integrator's shell, with none of the variables that point at a library
# or a card, and no control file of the simulated reader (not even the
# user's own that velk-sim writes).
clean() {
    (unset VELK_LIBRARY LD_LIBRARY_PATH LD_PRELOAD MOXSIM_CARD PYTHONPATH NODE_PATH &&
        export MOXSIM_CONTROL= && on "$@")
}
# Whether a reader library of the machine's own would be found, which the
# checks without the stand-ins then leave out.
reader_installed() {
    case $1 in
        linux-x64) /sbin/ldconfig -p | grep -q 'libmoxapi\.so ' ;;
        linux-arm64) compgen -G '/usr/lib/aarch64-linux-gnu/libmoxapi.so*' >/dev/null ;;
        *) false ;;
    esac
}
# field_of PLATFORM node|jna|tag: the platform's column in velk_platforms.
field_of() {
    local line platform node jna tag
    for line in "${velk_platforms[@]}"; do
        read -r platform node jna tag <<<"$line"
        if [[ $platform == "$1" ]]; then echo "${!2}"; fi
    done
}
# The simulated reader's built-in card, as every example prints it.
builtin_card='Resident identity card: 张伟'

# The machine and format of a library file: "x86-64 ELF", "i386 PE", ...
binary_kind() {
    case $(head -c 4 "$1" | od -An -tx1 | tr -d ' ') in
        7f454c46) readelf -h "$1" | sed -n 's/^ *Machine: *//p' ;;
        4d5a*) x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format //p' ;;
        *) echo "not a library" ;;
    esac
}
expected_kind() { # platform
    case $1 in
        linux-x64) echo "Advanced Micro Devices X86-64" ;;
        linux-arm64) echo "AArch64" ;;
        win-x64) echo "pei-x86-64" ;;
        win-x86) echo "pei-i386" ;;
    esac
}

# holds FOLDER NAME PLATFORM: NAME in FOLDER is a library of PLATFORM.
holds() {
    [[ -f $1/$2 ]] || fail "${1#"$work"/} has no $2"
    [[ $(binary_kind "$1/$2") == "$(expected_kind "$3")" ]] ||
        fail "${1#"$work"/}/$2 is $(binary_kind "$1/$2"), not a $3 library"
}
lacks() { # folder names...
    local name
    for name in "${@:2}"; do
        [[ ! -e $1/$name ]] || fail "${1#"$work"/} carries $name, which only the stand-ins package may"
    done
}

echo "--- Python wheels"
venv=$(velk_packaging_venv)
for line in "${velk_platforms[@]}"; do
    read -r platform node jna tag <<<"$line"
    library=$(velk_library_file "$platform")
    core=$(velk_core_file "$platform")
    read -r reader decoder <<<"$(velk_stand_in_files "$platform")"
    main=$artifacts/python/velkdecompose-$velk_version-py3-none-$tag.whl
    stand_ins=$artifacts/python/velkdecompose_stand_ins-$velk_version-py3-none-$tag.whl
    [[ -f $main && -f $stand_ins ]] || fail "no $tag wheels of velkdecompose and its stand-ins in $artifacts/python"
    mkdir -p "$work/wheel/$tag"
    (cd "$work/wheel/$tag" && "$venv/bin/python" -m zipfile -e "$main" main && "$venv/bin/python" -m zipfile -e "$stand_ins" stand-ins)
    holds "$work/wheel/$tag/main/velkdecompose/_native" "$library" "$platform"
    holds "$work/wheel/$tag/main/velkdecompose/_native" "$core" "$platform"
    lacks "$work/wheel/$tag/main/velkdecompose/_native" "$reader" "$decoder"
    holds "$work/wheel/$tag/stand-ins/velkdecompose_stand_ins" "$reader" "$platform"
    holds "$work/wheel/$tag/stand-ins/velkdecompose_stand_ins" "$decoder" "$platform"
    if [[ $tag == manylinux_* ]]; then
        # auditwheel's own verdict: the symbol versions fit the tag, and the
        # reader library, which comes with the reader, is the one library
        # it names.
        for wheel in "$main" "$stand_ins"; do
            "$venv/bin/python" "$root/packaging/audit_wheel.py" "$wheel" || fail "auditwheel disagrees"
        done
    fi
done
echo "python: 4 platforms' wheels carry their library and card core, the stand-ins wheels the reader and decoder; auditwheel agrees with the manylinux tags"

read_card_py='import velkdecompose as velk
with velk.Reader() as reader:
    reader.find_card()
    card = reader.read()
print(f"{card.kind.label}: {card.name}")
print(velk.default_library().path)
print(velk.default_library().card.path, card.label("id_number", "en"))
print(len(card.photo))'
mkdir -p "$work/py-app"
py_read() { (cd "$work/py-app" && clean "$platform" "$env/bin/python" -c "$read_card_py") >"$work/py.out" 2>&1; }
for platform in "${python_runs[@]}"; do
    foreign_ready "$platform" python || fail "no Python for $platform"
    tag=$(field_of "$platform" tag)
    env=$work/venv-$platform
    # A fresh venv of the platform's Python. This machine's has pip; the
    # other platform's has none, and this machine's pip installs the wheels
    # for that platform into it.
    if [[ $platform == linux-x64 ]]; then
        /usr/bin/python3 -m venv "$env"
    else
        on "$platform" "$(runtime_of "$platform" python)" -m venv --without-pip "$env"
    fi
    site=$(on "$platform" "$env/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
    install=("$env/bin/pip" install --quiet --no-index --disable-pip-version-check)
    [[ $platform == linux-x64 ]] ||
        install=("$venv/bin/pip" install --quiet --no-index --disable-pip-version-check --no-deps
                 --only-binary=:all: --platform "$tag" --target "$site")
    # The wheel alone: the carried library has no reader library to load,
    # and the error says so, names the stand-ins and each place tried.
    "${install[@]}" "$artifacts/python/velkdecompose-$velk_version-py3-none-$tag.whl"
    if reader_installed "$platform"; then
        echo "python: $platform has a reader library installed; the check without the stand-ins is left out"
    else
        py_read && fail "the $tag wheel read a card without a reader library"
        grep -qF "LibraryLoadError: cannot load the VelkDecompose library: $site/velkdecompose/_native/libVelkDecompose.so.1 was found, but the reader vendor's library libmoxapi.so that it needs is missing" "$work/py.out" &&
            grep -qF "the stand-ins package velkdecompose-stand-ins. Tried $site/velkdecompose/_native/libVelkDecompose.so.1: libmoxapi.so: cannot open shared object file: No such file or directory; libVelkDecompose.so.1: " "$work/py.out" ||
            { cat "$work/py.out"; fail "the $tag wheel without its stand-ins does not name each place tried"; }
    fi
    "${install[@]}" "$artifacts/python/velkdecompose_stand_ins-$velk_version-py3-none-$tag.whl"
    py_read || { cat "$work/py.out"; fail "the installed $tag wheels read no card"; }
    [[ $(cat "$work/py.out") == "$builtin_card"$'\n'"$site/velkdecompose/_native/libVelkDecompose.so.1"$'\n'"$site/velkdecompose/_native/libVelkCard.so.1 Identity number"$'\n38862' ]] ||
        { cat "$work/py.out"; fail "the installed $tag wheel did not read the card with the library it carries"; }
    echo "python: $platform: a fresh venv with both wheels reads the simulated card, nothing set"
done

echo "--- Java jars"
jars=$artifacts/java
for line in "${velk_platforms[@]}"; do
    read -r platform node jna tag <<<"$line"
    read -r reader decoder <<<"$(velk_stand_in_files "$platform")"
    mapped=libVelkDecompose.so mapped_core=libVelkCard.so
    [[ $platform == win-* ]] && mapped=VelkDecompose.dll mapped_core=VelkCard.dll
    mkdir -p "$work/jar/main" "$work/jar/stand-ins"
    (cd "$work/jar/main" && jar xf "$jars/velkdecompose-$velk_version.jar" "$jna/")
    (cd "$work/jar/stand-ins" && jar xf "$jars/velkdecompose-stand-ins-$velk_version.jar" "$jna/")
    holds "$work/jar/main/$jna" "$mapped" "$platform"
    holds "$work/jar/main/$jna" "$mapped_core" "$platform"
    lacks "$work/jar/main/$jna" "$reader" "$decoder"
    holds "$work/jar/stand-ins/$jna" "$reader" "$platform"
    holds "$work/jar/stand-ins/$jna" "$decoder" "$platform"
done
echo "java: the jar carries the library and card core at JNA's resource paths of 4 platforms, the stand-ins jar the reader and decoder"

maven_repo=${VELK_MAVEN_REPO:-$state/maven-repository}
rm -rf "$maven_repo/org/velkdecompose"
project=$work/maven-app
mkdir -p "$project/src/main/java"
cp "$root/bindings/java/examples/ReadCard.java" "$project/src/main/java/"
cat >"$project/pom.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>example</groupId>
  <artifactId>counter-app</artifactId>
  <version>1.0</version>
  <properties>
    <maven.compiler.release>11</maven.compiler.release>
    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>
  </properties>
  <repositories>
    <repository><id>velkdecompose</id><url>file://$jars/repository</url></repository>
  </repositories>
  <dependencies>
    <dependency>
      <groupId>org.velkdecompose</groupId><artifactId>velkdecompose</artifactId><version>$velk_version</version>
    </dependency>
    <dependency>
      <groupId>org.velkdecompose</groupId><artifactId>velkdecompose-stand-ins</artifactId><version>$velk_version</version>
      <scope>test</scope>
    </dependency>
  </dependencies>
  <build>
    <plugins>
      <plugin>
        <groupId>org.apache.maven.plugins</groupId><artifactId>maven-compiler-plugin</artifactId><version>3.14.0</version>
      </plugin>
    </plugins>
  </build>
</project>
EOF
(cd "$project" && mvn -B -q -ntp -Dstyle.color=never -Dmaven.repo.local="$maven_repo" package \
    org.apache.maven.plugins:maven-dependency-plugin:3.8.1:build-classpath \
    -Dmdep.outputFile=classpath.txt -Dmdep.includeScope=test >"$work/mvn.log" 2>&1) ||
    { cat "$work/mvn.log"; fail "the fresh Maven project does not build against the jars"; }
classpath=$project/target/classes:$(cat "$project/classpath.txt")
# The same without the stand-ins jar.
without=$(tr ':' '\n' <<<"$classpath" | grep -v '/velkdecompose-stand-ins-[^/]*\.jar$' | paste -sd:)
mkdir -p "$work/java-run"
java_read() { # class path
    (cd "$work/java-run" && rm -f photo.bmp && clean "$platform" "$(runtime_of "$platform" java)" -cp "$1" ReadCard) >"$work/java.out" 2>&1
}
for platform in "${java_runs[@]}"; do
    foreign_ready "$platform" java || fail "no Java for $platform"
    jna=$(field_of "$platform" jna)
    if reader_installed "$platform"; then
        echo "java: $platform has a reader library installed; the check without the stand-ins is left out"
    else
        java_read "$without" && fail "the jar read a card on $platform without a reader library"
        grep -qF "cannot load the VelkDecompose library: the jar's $jna/libVelkDecompose.so was found, but the reader vendor's library libmoxapi.so that it needs is missing" "$work/java.out" &&
            grep -qF "org.velkdecompose:velkdecompose-stand-ins" "$work/java.out" &&
            grep -qF "libmoxapi.so: cannot open shared object file" "$work/java.out" ||
            { cat "$work/java.out"; fail "the jar without its stand-ins does not name each place tried on $platform"; }
    fi
    java_read "$classpath" || { cat "$work/java.out"; fail "the fresh Maven project read no card on $platform"; }
    grep -q "^$builtin_card, " "$work/java.out" && [[ $(stat -c %s "$work/java-run/photo.bmp") == 38862 ]] ||
        { cat "$work/java.out"; fail "the fresh Maven project did not read the simulated card on $platform"; }
    echo "java: $platform: a fresh Maven project on the jars reads the simulated card, nothing set"
done

echo "--- npm packages"
for package in velkdecompose velkdecompose-stand-ins; do
    mkdir -p "$work/npm/$package"
    tar -xzf "$artifacts/node/$package-$velk_version.tgz" -C "$work/npm/$package"
done
for line in "${velk_platforms[@]}"; do
    read -r platform node jna tag <<<"$line"
    read -r reader decoder <<<"$(velk_stand_in_files "$platform")"
    holds "$work/npm/velkdecompose/package/native/$node" "$(velk_library_file "$platform")" "$platform"
    holds "$work/npm/velkdecompose/package/native/$node" "$(velk_core_file "$platform")" "$platform"
    lacks "$work/npm/velkdecompose/package/native/$node" "$reader" "$decoder"
    holds "$work/npm/velkdecompose-stand-ins/package/native/$node" "$reader" "$platform"
    holds "$work/npm/velkdecompose-stand-ins/package/native/$node" "$decoder" "$platform"
done
echo "node: the package carries the library and card core of 4 platforms, the stand-ins package the reader and decoder"

app=$work/node-app
mkdir -p "$app"
npm_install() { # tarball
    (cd "$app" && npm install --no-audit --no-fund --prefer-offline --cache "$npm_cache" "$1" >"$work/npm.log" 2>&1) ||
        { cat "$work/npm.log"; fail "npm cannot install $(basename "$1") into a fresh project"; }
}
(cd "$app" && npm init -y >/dev/null)
cp "$root/bindings/node/examples/read-card.js" "$app/"
npm_install "$artifacts/node/velkdecompose-$velk_version.tgz"
run_node() { (cd "$app" && rm -f photo.bmp && clean "$platform" "$(runtime_of "$platform" node)" "$@") >"$work/node.out" 2>&1; }
carried_of() { # platform: the library the package carries for it, as its programs name it
    path_on "$1" "$app/node_modules/velkdecompose/native/$(field_of "$1" node)/$(velk_library_file "$1")"
}
# The package alone: the error names each place tried.
for platform in "${node_runs[@]}"; do
    foreign_ready "$platform" node || fail "no Node.js for $platform"
    carried=$(carried_of "$platform")
    if reader_installed "$platform"; then
        echo "node: $platform has a reader library installed; the check without the stand-ins is left out"
        continue
    fi
    run_node read-card.js && fail "the npm package read a card on $platform without a reader library"
    reader=libmoxapi.so
    [[ $platform == win* ]] && reader=moxapi.dll
    grep -qF "cannot load the VelkDecompose library: $carried was found, but the reader vendor's library $reader that it needs is missing" "$work/node.out" &&
        grep -qF "the stand-ins package velkdecompose-stand-ins" "$work/node.out" &&
        grep -qF "Tried $carried (" "$work/node.out" ||
        { cat "$work/node.out"; fail "the npm package without its stand-ins does not name each place tried on $platform"; }
done
npm_install "$artifacts/node/velkdecompose-stand-ins-$velk_version.tgz"
for platform in "${node_runs[@]}"; do
    carried=$(carried_of "$platform")
    run_node read-card.js || { cat "$work/node.out"; fail "the fresh npm project read no card on $platform"; }
    grep -qx "$builtin_card" "$work/node.out" && [[ $(stat -c %s "$app/photo.bmp") == 38862 ]] ||
        { cat "$work/node.out"; fail "the fresh npm project did not read the simulated card on $platform"; }
    run_node -e 'const lib = require("velkdecompose").defaultLibrary(); console.log(lib.path); console.log(lib.card.path)'
    core=$(path_on "$platform" "$app/node_modules/velkdecompose/native/$(field_of "$platform" node)/$(velk_core_file "$platform")")
    [[ $(tr -d '\r' <"$work/node.out") == "$carried"$'\n'"$core" ]] ||
        { cat "$work/node.out"; fail "the fresh npm project did not load the library the package carries on $platform"; }
    echo "node: $platform: a fresh npm project on the tarballs reads the simulated card, nothing set"
done
