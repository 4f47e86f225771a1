# LoongArch64 Linux, the upstream ("new world") ABI, whose first glibc is 2.36.
# Systems of the older ("old world") ABI cannot load it. The 128- and
# 256-bit vector extensions stay off: the code gains nothing measurable
# from them, la64v1_0 alone is what every new-world processor has, and
# qemu 7.2 does not emulate them. The test tree (preset test-loong64,
# VELK_STATIC_PROGRAMS) is built for the same processor on musl.
set(CMAKE_SYSTEM_PROCESSOR loongarch64)
# The first kernel with LoongArch, 5.19 (its "old world" systems need a
# build of their own).
set(VELK_ZIG_TARGET loongarch64-linux.5.19-gnu.2.36)
set(VELK_ZIG_CPU la64v1_0-lsx-lasx)
set(VELK_DEB_MULTIARCH loongarch64-linux-gnu)
set(VELK_QEMU_NAME qemu-loongarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
