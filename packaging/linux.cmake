# The Linux package: a .tar.gz of everything `cmake --install` lays out
# (cmake/VelkInstall.cmake), stand-ins and tools included.
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
