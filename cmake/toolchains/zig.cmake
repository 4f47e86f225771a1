# What the floor builds share: Linux programs and libraries that load on the
# oldest systems our users run, whatever Debian release builds them. Zig's
# compilers link against the C library of a chosen glibc version (the
# target's suffix, "x86_64-linux-gnu.2.28"), so nothing needs a newer
# symbol than that, and bring their own C++ runtime (libc++), linked
# statically into every program and into the library, whose exports stay
# its C interface alone. Included by the toolchain file of each
# architecture after it has set
#
#   CMAKE_SYSTEM_PROCESSOR  the processor as uname -m names it
#   VELK_ZIG_TARGET         Zig's target: architecture, oldest kernel, ABI,
#                           glibc version (scripts/check-kernel-floor.py and
#                           check-glibc-floor.sh hold the files to both)
#   VELK_ZIG_CPU            the oldest processor of the family we support
#   VELK_DEB_MULTIARCH      Debian's multiarch triplet of the architecture
#   VELK_QEMU_NAME          qemu-user's emulator for it (omit natively)
#
# Debian's C++ libraries (GoogleTest, Google Benchmark) are built against
# libstdc++ and cannot be mixed with libc++: the tests build GoogleTest
# from Debian's sources (googletest), the benchmarks stay in the gcc
# builds.

# Natively (amd64 on amd64) the programs run as they are, tests included:
# only another architecture makes this a cross build.
if(VELK_QEMU_NAME)
    set(CMAKE_SYSTEM_NAME Linux)
endif()
set(VELK_ZIG_BUILD ON)
# VELK_STATIC_PROGRAMS (a test tree's option, CMakeLists.txt) builds on
# musl instead, every program static: Zig brings musl's C library but not
# its dynamic loader, so such a tree runs where no C library of the target
# is at hand (qemu-loongarch64, as Debian 12 has no LoongArch libc6).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELK_STATIC_PROGRAMS)
if(VELK_STATIC_PROGRAMS)
    set(VELK_ZIG_TARGET ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
endif()
if(VELK_ZIG_TARGET MATCHES "\\.([0-9]+\\.[0-9]+)$")
    set(VELK_GLIBC_FLOOR ${CMAKE_MATCH_1})
endif()

set(velk_zig_bin ${CMAKE_CURRENT_LIST_DIR}/zig)
set(CMAKE_C_COMPILER ${velk_zig_bin}/zig-cc)
set(CMAKE_CXX_COMPILER ${velk_zig_bin}/zig-c++)
set(CMAKE_AR ${velk_zig_bin}/zig-ar CACHE FILEPATH "zig ar")
set(CMAKE_RANLIB ${velk_zig_bin}/zig-ranlib CACHE FILEPATH "zig ranlib")
# Zig has no strip; LLVM's knows every architecture (the packages' files).
find_program(CMAKE_STRIP NAMES llvm-strip llvm-strip-14 DOC "strip of every architecture (Debian llvm)")
set(CMAKE_C_COMPILER_TARGET ${VELK_ZIG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${VELK_ZIG_TARGET})
set(CMAKE_LIBRARY_ARCHITECTURE ${VELK_DEB_MULTIARCH})
# Zig's compilers add debug information unless told not to, and build
# their runtime (libc++, compiler-rt) for each optimisation mode they see.
# Optimised and without debug information from the first compiler check
# on, the runtime is built once per target and the trees a fifth faster; a
# build type's own flags (-O0 -g) come after these and still win. The
# shipped files are stripped anyway.
set(CMAKE_C_FLAGS_INIT "-mcpu=${VELK_ZIG_CPU} -O2 -g0")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=${VELK_ZIG_CPU} -O2 -g0")
# Programs are position independent executables, as the distributions
# build theirs (Zig's default is not); their code is compiled -fPIE
# already (CMAKE_POSITION_INDEPENDENT_CODE).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-pie")
if(VELK_STATIC_PROGRAMS)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# The sysroot is a folder that scripts/target-sysroot.sh unpacks the
# target's Debian packages into (libgcrypt, and the C library that qemu
# runs the programs on). Programs (python3, help2man, dpkg-shlibdeps) are
# the host's.
set(VELK_TARGET_SYSROOT "" CACHE PATH
    "Folder with the target architecture's Debian packages unpacked (scripts/target-sysroot.sh)")
# The target's libraries (static libgcrypt) and their headers come from
# the sysroot alone, natively too: the host's /usr/include is glibc's of
# the host, never to be mixed with the floor's. Header-only libraries are
# reached through folders of their own (cmake/VelkHeaderOnly.cmake).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# No CMake package of the host's either: Debian's C++ libraries (the
# metrics library, say) are built against libstdc++ and a newer glibc.
# What has a fallback goes without: velk-serve writes its metrics text
# itself and, without libsystemd, its events to its log only.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(VELK_TARGET_SYSROOT)
    set(CMAKE_FIND_ROOT_PATH ${VELK_TARGET_SYSROOT})
else()
    set(CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR}/zig/no-libraries)
endif()

if(VELK_QEMU_NAME)
    find_program(VELK_QEMU ${VELK_QEMU_NAME} DOC "qemu user-mode emulator that runs the tests")
    if(VELK_QEMU)
        # The programs link their C library dynamically: the target's loader
        # and libc6 come from the sysroot, or from Debian's foreign
        # architecture packages installed under / (arm64).
        set(velk_qemu_args ${VELK_QEMU})
        set(VELK_QEMU_LD_PREFIX "${VELK_TARGET_SYSROOT}" CACHE PATH
            "Folder holding the target's dynamic loader and C library, for qemu -L")
        if(VELK_STATIC_PROGRAMS)
            # Static ones need neither, but an address range of their own
            # (-R): the malloc that Zig links into musl programs maps each
            # new block just below its last one, which qemu 7.2 may answer,
            # in a space it shares with its own mappings, with the lowest
            # address allowed, below which the next request fails (a
            # bad_alloc now and then). In a range of their own such
            # requests are granted as the kernel grants them.
            list(APPEND velk_qemu_args -R 0x1000000000)
        elseif(VELK_QEMU_LD_PREFIX)
            list(APPEND velk_qemu_args -L ${VELK_QEMU_LD_PREFIX})
        else()
            list(APPEND velk_qemu_args -L /)
        endif()
        set(CMAKE_CROSSCOMPILING_EMULATOR "${velk_qemu_args}")
    else()
        message(WARNING "${VELK_QEMU_NAME} not found (Debian qemu-user): the tests cannot run")
    endif()
endif()

set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/zig-project.cmake)
