# The language bindings' packages, each carrying the library and the card
# core beside it for the platforms it runs on, and beside each a stand-ins
# package with the simulated reader and the stand-in photo decoder (never
# inside the main one). Sourced by scripts/release.sh and by the bindings leg, so that the
# tests check the very artifacts a release ships:
#
#   velk_pack_python OUT   the wheels: a platform wheel of velkdecompose and
#                          of velkdecompose-stand-ins per platform
#   velk_pack_java OUT JAR the jars, from the binding's plain jar (and its
#                          -sources and -javadoc jars beside it), and a Maven
#                          repository of them in OUT/repository
#   velk_pack_node OUT     the npm tarballs of velkdecompose and
#                          velkdecompose-stand-ins
#
# The libraries come from one build folder per platform (the folder that
# holds the library, the simulated reader and the photo decoder):
#   VELK_NATIVE_LINUX_X64    default build/linux-amd64/bin or build/deb-amd64/bin
#                            (the glibc-floor builds), else build/release/bin
#   VELK_NATIVE_LINUX_ARM64  default build/linux-arm64/bin, else build/arm64/bin
#   VELK_NATIVE_WIN_X64      default build/windows/bin
#   VELK_NATIVE_WIN_X86      default build/windows32/bin
# A platform whose folder lacks the library is an error: a package never
# leaves one out silently. Python's packaging tools (build, wheel,
# auditwheel; PyPI) live in a virtual environment in
# VELK_PACKAGING_STATE (default build/packaging).

velk_packaging_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
velk_version=1.0.0

# platform        Node folder   JNA resource folder  wheel platform tag
velk_platforms=(
    "linux-x64    linux-x64     linux-x86-64         manylinux_2_28_x86_64"
    "linux-arm64  linux-arm64   linux-aarch64        manylinux_2_28_aarch64"
    "win-x64      win32-x64     win32-x86-64         win_amd64"
    "win-x86      win32-ia32    win32-x86            win32"
)

velk_fail() { echo "packaging: $*" >&2; return 1; }

# The first of the build trees that exists: the glibc-floor build of a
# Linux architecture when there is one, else the everyday build (which
# auditwheel then refuses if it needs a newer C library).
velk_first_tree() {
    local tree
    for tree in "$@"; do
        [[ -f $tree/CMakeCache.txt ]] && { echo "$tree"; return; }
    done
    echo "$1"
}

# The build folder of a platform's libraries.
velk_native_dir() { # platform
    local root=$velk_packaging_root
    case $1 in
        linux-x64) echo "${VELK_NATIVE_LINUX_X64:-$(velk_first_tree "$root/build/linux-amd64" "$root/build/deb-amd64" "$root/build/release")/bin}" ;;
        linux-arm64) echo "${VELK_NATIVE_LINUX_ARM64:-$(velk_first_tree "$root/build/linux-arm64" "$root/build/arm64")/bin}" ;;
        win-x64) echo "${VELK_NATIVE_WIN_X64:-$root/build/windows/bin}" ;;
        win-x86) echo "${VELK_NATIVE_WIN_X86:-$root/build/windows32/bin}" ;;
        *) velk_fail "no platform $1" ;;
    esac
}

# The file names of the library, the card core, the reader library and the
# photo decoder.
velk_library_file() { [[ $1 == win-* ]] && echo VelkDecompose.dll || echo libVelkDecompose.so.1; }
velk_core_file() { [[ $1 == win-* ]] && echo VelkCard.dll || echo libVelkCard.so.1; }
velk_stand_in_files() { [[ $1 == win-* ]] && echo moxapi.dll DLL_File.dll || echo libmoxapi.so libDLL_File.so; }

# Copies a platform's library and the card core beside it (main) or its
# stand-ins (stand-ins) into FOLDER, under their own names or, with jna,
# the names JNA looks for at its resource path (libX.so, X.dll).
velk_copy_native() { # platform main|stand-ins folder [jna]
    local from file
    from=$(velk_native_dir "$1") || return 1
    mkdir -p "$3"
    if [[ $2 == main ]]; then
        for file in $(velk_library_file "$1") $(velk_core_file "$1"); do
            [[ -f $from/$file ]] || velk_fail "$from has no $file for $1" || return 1
            cp -L "$from/$file" "$3/$([[ ${4:-} == jna ]] && echo "${file%.1}" || echo "$file")"
        done
    else
        for file in $(velk_stand_in_files "$1"); do
            [[ -f $from/$file ]] || velk_fail "$from has no $file for $1" || return 1
            cp -L "$from/$file" "$3/$file"
        done
    fi
}

velk_packaging_venv() {
    local state=${VELK_PACKAGING_STATE:-$velk_packaging_root/build/packaging}
    local venv=$state/venv wanted="build==1.6.1 wheel==0.48.0 auditwheel==6.8.2"
    if [[ ! -x $venv/bin/auditwheel || $(cat "$venv/wanted" 2>/dev/null) != "$wanted" ]]; then
        rm -rf "$venv"
        /usr/bin/python3 -m venv "$venv" &&
            PIP_DISABLE_PIP_VERSION_CHECK=1 "$venv/bin/pip" install --quiet $wanted &&
            echo "$wanted" >"$venv/wanted" || velk_fail "cannot set up the packaging tools in $venv" || return 1
    fi
    echo "$venv"
}

# A pure wheel (from a copy of its source, so that the source folder stays
# clean) made into a platform wheel that carries FILES in PACKAGE_FOLDER.
velk_platform_wheel() { # venv pure-wheel tag out package-folder files...
    local venv=$1 pure=$2 tag=$3 out=$4 folder=$5 work unpacked
    shift 5
    work=$(mktemp -d)
    "$venv/bin/wheel" unpack --dest "$work" "$pure" >/dev/null || return 1
    unpacked=$(ls -d "$work"/*/)
    mkdir -p "$unpacked/$folder"
    cp "$@" "$unpacked/$folder/"
    # A wheel with a native library in it is no pure wheel: installers put
    # it in platlib, and its tag names the one platform it runs on.
    sed -i -e 's/^Root-Is-Purelib: true$/Root-Is-Purelib: false/' -e "s/^Tag: .*/Tag: py3-none-$tag/" \
        "$unpacked"/*.dist-info/WHEEL
    mkdir -p "$out"
    "$venv/bin/wheel" pack --dest-dir "$out" "$unpacked" >/dev/null || return 1
    rm -rf "$work"
}

velk_pack_python() { # out
    local out=$1 venv work line platform node jna tag name package pure
    venv=$(velk_packaging_venv) || return 1
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    work=$(mktemp -d)
    for package in main stand-ins; do
        local source=$velk_packaging_root/bindings/python
        [[ $package == stand-ins ]] && source=$source/stand-ins
        mkdir -p "$work/$package/source"
        (cd "$source" && tar --exclude=./build --exclude=./dist --exclude='*.egg-info' --exclude=./stand-ins \
            --exclude=__pycache__ -cf - .) | tar -C "$work/$package/source" -xf - || return 1
        "$venv/bin/python" -m build --wheel --outdir "$work/$package/pure" "$work/$package/source" \
            >"$work/build-$package.log" 2>&1 || { cat "$work/build-$package.log"; return 1; }
    done
    for line in "${velk_platforms[@]}"; do
        read -r platform node jna tag <<<"$line"
        mkdir -p "$work/$platform/main" "$work/$platform/stand-ins"
        velk_copy_native "$platform" main "$work/$platform/main" || return 1
        velk_copy_native "$platform" stand-ins "$work/$platform/stand-ins" || return 1
        for package in main stand-ins; do
            pure=$(ls "$work/$package/pure"/*.whl)
            name=velkdecompose/_native
            [[ $package == stand-ins ]] && name=velkdecompose_stand_ins
            velk_platform_wheel "$venv" "$pure" "$tag" "$out" "$name" "$work/$platform/$package"/* || return 1
        done
    done
    # auditwheel's verdict on each Linux wheel: its symbol versions within
    # the manylinux tag's floor, and the reader library the one library
    # left outside (as `auditwheel repair --exclude libmoxapi.so` would
    # leave it). auditwheel's repair itself only tags wheels of the
    # machine's own architecture, and these need no grafting.
    local wheel
    for wheel in "$out"/*manylinux_*.whl; do
        "$venv/bin/python" "$velk_packaging_root/packaging/audit_wheel.py" "$wheel" || return 1
    done
    rm -rf "$work"
}

velk_pack_node() { # out
    local out=$1 work line platform node jna tag
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    work=$(mktemp -d)
    local main=$velk_packaging_root/bindings/node
    mkdir -p "$work/main" "$work/stand-ins"
    cp -r "$main"/{package.json,index.js,index.mjs,index.d.ts,README.md,lib} "$work/main/"
    cp -r "$main/stand-ins"/{package.json,index.js,index.d.ts,README.md} "$work/stand-ins/"
    for line in "${velk_platforms[@]}"; do
        read -r platform node jna tag <<<"$line"
        velk_copy_native "$platform" main "$work/main/native/$node" || return 1
        velk_copy_native "$platform" stand-ins "$work/stand-ins/native/$node" || return 1
    done
    (cd "$work/main" && npm pack --silent --pack-destination "$out" >/dev/null) &&
        (cd "$work/stand-ins" && npm pack --silent --pack-destination "$out" >/dev/null) ||
        velk_fail "npm pack failed" || return 1
    rm -rf "$work"
}

velk_pack_java() { # out plain-jar
    local out=$1 jar=$2 work line platform node jna tag
    [[ -f $jar ]] || velk_fail "no jar $jar" || return 1
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    work=$(mktemp -d)
    for line in "${velk_platforms[@]}"; do
        read -r platform node jna tag <<<"$line"
        velk_copy_native "$platform" main "$work/main/$jna" jna || return 1
        velk_copy_native "$platform" stand-ins "$work/stand-ins/$jna" || return 1
    done
    cp "$jar" "$out/velkdecompose-$velk_version.jar"
    jar uf "$out/velkdecompose-$velk_version.jar" -C "$work/main" . || return 1
    jar cf "$out/velkdecompose-stand-ins-$velk_version.jar" -C "$work/stand-ins" . || return 1
    local dir
    dir=$(dirname "$jar")
    cp "$dir/velkdecompose-$velk_version-sources.jar" "$dir/velkdecompose-$velk_version-javadoc.jar" "$out/"
    # A Maven repository of both, for a project to depend on them.
    local deploy=(mvn -B -q -ntp -Dstyle.color=never org.apache.maven.plugins:maven-deploy-plugin:3.1.4:deploy-file
                  -Durl="file://$out/repository" -DrepositoryId=velkdecompose)
    "${deploy[@]}" -Dfile="$out/velkdecompose-$velk_version.jar" \
        -DpomFile="$velk_packaging_root/bindings/java/pom.xml" \
        -Dsources="$out/velkdecompose-$velk_version-sources.jar" \
        -Djavadoc="$out/velkdecompose-$velk_version-javadoc.jar" >"$work/deploy.log" 2>&1 &&
        "${deploy[@]}" -Dfile="$out/velkdecompose-stand-ins-$velk_version.jar" \
            -DpomFile="$velk_packaging_root/bindings/java/stand-ins/pom.xml" >>"$work/deploy.log" 2>&1 ||
        { cat "$work/deploy.log"; velk_fail "cannot write the Maven repository"; return 1; }
    rm -rf "$work"
}
