# 64-bit x86 Linux at the glibc 2.28 floor, any x86-64 processor; runs natively.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The oldest kernel of the systems we name: RHEL 8's 4.18.
set(VELK_ZIG_TARGET x86_64-linux.4.18-gnu.2.28)
set(VELK_ZIG_CPU x86_64)
set(VELK_DEB_MULTIARCH x86_64-linux-gnu)
set(VELK_QEMU_NAME )
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
