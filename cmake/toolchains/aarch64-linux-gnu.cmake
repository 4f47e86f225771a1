# Cross build for 64-bit Arm Linux with Debian's aarch64-linux-gnu
# compilers; the tests run under qemu-aarch64 user-mode emulation.
#
# The test libraries (GoogleTest, Google Benchmark) come from Debian's
# arm64 architecture (libgtest-dev:arm64 and so on), which installs them
# into the multiarch folders /usr/lib/aarch64-linux-gnu/. Headers they
# share with the host stay in /usr/include, which the cross compiler
# searches after its own.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VELK_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VELK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VELK_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VELK_CROSS_TRIPLET})

# Only the cross sysroot and the multiarch folders of the target: host
# libraries in /usr/lib/x86_64-linux-gnu are never seen. Programs (python3,
# pkg-config, dpkg-shlibdeps) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${VELK_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The programs run on the arm64 architecture's own loader and C library
# (libc6:arm64, which the arm64 test libraries pull in), as on an arm64
# machine. The cross sysroot cannot serve as qemu's -L prefix here: its
# loader would read the host's ld.so.cache, which lists libc6:arm64's C
# library, and a loader paired with another build's C library hangs in the
# first thread start.
set(VELK_QEMU_LD_PREFIX / CACHE PATH
    "Folder holding the target's dynamic loader and C library, for qemu -L")
find_program(VELK_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR} DOC "qemu user-mode emulator that runs the tests")
if(VELK_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VELK_QEMU};-L;${VELK_QEMU_LD_PREFIX}")
else()
    message(WARNING "qemu-${CMAKE_SYSTEM_PROCESSOR} not found (Debian qemu-user): the tests cannot run")
endif()
