# 64-bit little-endian MIPS Linux (n64 ABI, MIPS64r2 as Debian's mips64el) at the
# glibc 2.28 floor; tests under qemu-mips64el.
set(CMAKE_SYSTEM_PROCESSOR mips64el)
# The oldest kernel of the systems we name: UOS 20's and Kylin V10's 4.19.
set(VELK_ZIG_TARGET mips64el-linux.4.19-gnuabi64.2.28)
set(VELK_ZIG_CPU mips64r2)
set(VELK_DEB_MULTIARCH mips64el-linux-gnuabi64)
set(VELK_QEMU_NAME qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
