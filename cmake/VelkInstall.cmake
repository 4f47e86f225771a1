# What `cmake --install` lays out on Linux:
#
#   include/VelkDecompose.h, include/VelkCard.h
#   lib/libVelkDecompose.so.1.0.0 and its soname and development links
#   lib/libVelkCard.so.1.0.0   the card core (fields, checks, JSON), likewise
#   lib/cmake/VelkDecompose/   find_package(VelkDecompose) ->
#                              VelkDecompose::VelkDecompose, VelkDecompose::VelkCard
#   lib/pkgconfig/velkdecompose.pc, lib/pkgconfig/velkcard.pc
#   lib/libmoxapi.so, lib/libDLL_File.so   the stand-ins (simulated reader,
#                              photo decoder), with VELK_INSTALL_STAND_INS,
#   bin/velk-sim               and the simulated reader's remote control
#   bin/velk-read, bin/velk-decode, bin/velk-serve   (tools/)
#   share/velkdecompose/web/                 velk-serve's sample page
#
# libVelkDecompose.so needs libmoxapi.so to load and finds libDLL_File.so
# beside itself, so an installation without the stand-ins needs the real
# libraries put into lib/. Windows installs its SDK layout from
# packaging/CMakeLists.txt instead.
if(WIN32)
    return()
endif()

include(CMakePackageConfigHelpers)

option(VELK_INSTALL_STAND_INS
       "Install the simulated reader (libmoxapi.so) and the stand-in photo decoder (libDLL_File.so) beside the library"
       ON)

set(VELK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelkDecompose)

# Components, one Debian package each (packaging/linux.cmake): runtime,
# dev, stand-ins; the tools install as "tools" (tools/common).
install(TARGETS VelkDecompose VelkCard
        EXPORT VelkDecomposeTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The reader library goes into the export set as well: CMake records it
# as the library's link dependency, which lets the linker of a consumer
# find it (-rpath-link). Without the stand-ins the package wants the real
# libmoxapi.so in lib/ (find_package says so).
if(VELK_INSTALL_STAND_INS)
    install(TARGETS moxapi EXPORT VelkDecomposeTargets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT stand-ins)
    install(TARGETS DLL_File LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT stand-ins)
    install(TARGETS velk-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT stand-ins)
    if(COMMAND velk_tool_man_page)
        velk_tool_man_page(velk-sim "drive the simulated card reader by hand" stand-ins)
    endif()
else()
    install(TARGETS moxapi EXPORT VelkDecomposeTargets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT stand-ins EXCLUDE_FROM_ALL)
endif()

# The CMake package.
install(EXPORT VelkDecomposeTargets
        NAMESPACE VelkDecompose::
        DESTINATION ${VELK_INSTALL_CMAKEDIR}
        COMPONENT dev)
set(velk_config_in ${PROJECT_BINARY_DIR}/VelkDecomposeConfig.cmake.in)
file(WRITE ${velk_config_in} [=[
# VelkDecompose: the identity card library. Gives VelkDecompose::VelkDecompose
# and the card core VelkDecompose::VelkCard (VelkCard.h).
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/VelkDecomposeTargets.cmake")
check_required_components(VelkDecompose)
]=])
configure_package_config_file(${velk_config_in}
    ${PROJECT_BINARY_DIR}/VelkDecomposeConfig.cmake
    INSTALL_DESTINATION ${VELK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelkDecomposeConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelkDecomposeConfig.cmake
              ${PROJECT_BINARY_DIR}/VelkDecomposeConfigVersion.cmake
        DESTINATION ${VELK_INSTALL_CMAKEDIR}
        COMPONENT dev)

# The pkg-config file finds the prefix from its own place, so that an
# unpacked archive works wherever it lands.
file(RELATIVE_PATH velk_pc_to_prefix
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/velkdecompose.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/@velk_pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: VelkDecompose
Description: @PROJECT_DESCRIPTION@
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lVelkDecompose
Cflags: -I${includedir}
]=])
# The card core has one of its own: `pkg-config --cflags --libs velkcard`.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/velkcard.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/@velk_pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: VelkCard
Description: Identity card core: fields in UTF-8, checks, validity, masking, JSON
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lVelkCard
Cflags: -I${includedir}
]=])
install(FILES ${PROJECT_BINARY_DIR}/velkdecompose.pc ${PROJECT_BINARY_DIR}/velkcard.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)
