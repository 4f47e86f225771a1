# LoongArch64 Linux, the upstream ("new world") ABI, whose first glibc is 2.36.
# Systems of the older ("old world") ABI cannot load it. The 128- and
# 256-bit vector extensions stay off: qemu 7.2 does not emulate them, and
# the code does not need them.
set(CMAKE_SYSTEM_PROCESSOR loongarch64)
set(VELK_ZIG_TARGET loongarch64-linux-gnu.2.36)
set(VELK_ZIG_CPU la64v1_0-lsx-lasx)
set(VELK_DEB_MULTIARCH loongarch64-linux-gnu)
set(VELK_QEMU_NAME qemu-loongarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
