# 64-bit Arm Linux at the glibc 2.28 floor (ARMv8.0); tests under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# The oldest kernel of the systems we name: RHEL 8's 4.18.
set(VELK_ZIG_TARGET aarch64-linux.4.18-gnu.2.28)
set(VELK_ZIG_CPU generic)
set(VELK_DEB_MULTIARCH aarch64-linux-gnu)
set(VELK_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
