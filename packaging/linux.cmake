# Linux packages.
#
# TGZ (the default): a .tar.gz of everything `cmake --install` lays out
# (cmake/VelkInstall.cmake), tools included, with a README and the C
# examples, and the stand-ins in a folder of their own (stand-ins/).
#
# DEB (`cpack -G DEB`): one Debian package per install component, for the
# architecture of the build (amd64, or arm64 from the arm64 preset):
#
#   libvelkdecompose1          runtime    the library and its card core
#                                         (libVelkCard) under their sonames
#   libvelkdecompose-dev       dev        headers, CMake package, pkg-config
#                                         files, the unversioned .so links
#   velkdecompose-tools        tools      velk-read, velk-decode, ... (the
#                                         programs of velk_install_tool)
#   velkdecompose-serve        serve      velk-serve as a systemd service:
#                                         the program, velk-doctor, its
#                                         sample page, the
#                                         unit, /etc/velkdecompose/
#                                         velk-serve.toml (a conffile) and
#                                         its account (sysusers.d)
#   velkdecompose-stand-ins    stand-ins  the simulated reader and the
#                                         stand-in photo decoder
#
# The runtime package needs a reader library (libmoxapi.so) to load, but
# does not depend on the stand-ins: production machines install the
# vendor's libraries beside it instead. Build the packages from a tree
# configured with CMAKE_INSTALL_PREFIX=/usr (presets deb-amd64, deb-arm64),
# so that the libraries land in the multiarch folder, /usr/lib/<triplet>.
set(CPACK_GENERATOR TGZ)
# The archive's README, examples and stand-ins folder (tgz_layout.cmake.in).
configure_file(${CMAKE_CURRENT_LIST_DIR}/LINUX-README.md.in
               ${PROJECT_BINARY_DIR}/packaging/LINUX-README.md @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tgz_layout.cmake.in
               ${PROJECT_BINARY_DIR}/packaging/tgz_layout.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/packaging/tgz_layout.cmake)
set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)

set(VELK_PACKAGE_MAINTAINER "VelkDecompose maintainers <maintainers@users.noreply.c-seed-d2a993aa.example>"
    CACHE STRING "Maintainer field of the Debian packages")

# Debian's name for the target architecture.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(velk_deb_arch arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(velk_deb_arch amd64)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "mips64el")
    set(velk_deb_arch mips64el)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "loongarch64")
    set(velk_deb_arch loong64)
else()
    execute_process(COMMAND dpkg --print-architecture
                    OUTPUT_VARIABLE velk_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

set(velk_deb_components runtime dev tools serve stand-ins)
set(velk_deb_runtime_name libvelkdecompose${PROJECT_VERSION_MAJOR})
set(velk_deb_dev_name libvelkdecompose-dev)
set(velk_deb_tools_name velkdecompose-tools)
set(velk_deb_serve_name velkdecompose-serve)
set(velk_deb_stand-ins_name velkdecompose-stand-ins)

set(velk_deb_runtime_section libs)
set(velk_deb_dev_section libdevel)
set(velk_deb_tools_section utils)
set(velk_deb_serve_section net)
set(velk_deb_stand-ins_section libs)

set(velk_deb_runtime_description [=[identity card reading library
VelkDecompose reads Chinese identity documents through a card reader: the
resident identity card, the residence permit and the permanent residence
card. It decodes a card's text block into a fixed record and hands back
the card's photo as a BMP image. Its card core, libVelkCard, gives the
record's fields in UTF-8 with their labels, the card's checks and
validity, masking and the card's JSON.

At run time the library needs the card reader's own library,
libmoxapi.so, which comes with the reader and is not in this package, and
for each read the photo decoder (libDLL_File.so), which it loads from its
own folder. Install the reader's libraries into the library folder; to try
everything without a reader, install velkdecompose-stand-ins instead, a
simulated reader and a photo decoder.]=])
set(velk_deb_dev_description [=[identity card reading library - development files
VelkDecompose reads Chinese identity documents through a card reader.

This package holds the C headers (VelkDecompose.h, VelkCard.h), the CMake
package (find_package(VelkDecompose): VelkDecompose::VelkDecompose and
VelkDecompose::VelkCard), the pkg-config files (velkdecompose, velkcard)
and the links for building applications against the libraries. The CMake
package expects the reader library, libmoxapi.so, in the library folder:
the vendor's, or that of velkdecompose-stand-ins.]=])
set(velk_deb_tools_description [=[identity card reading library - command-line tools
VelkDecompose reads Chinese identity documents through a card reader.

This package holds velk-read, which reads the card on the reader and
prints it as a table or as JSON and writes its photo, velk-decode, which
decodes a saved text block, and velk-photo-pack, which packs a picture
into a simulated card's photo. The web service, and velk-doctor, which
finds out why a computer cannot read cards, are in velkdecompose-serve.]=])
set(velk_deb_serve_description [=[identity card reading library - local web service
VelkDecompose reads Chinese identity documents through a card reader.

This package runs velk-serve, which lets the web pages of this computer
read the card on the reader over HTTP, as the systemd service
velk-serve.service: on loopback only, as the system user velk-serve (in
the groups dialout and plugdev, for serial and USB readers), sandboxed.
Its settings are in /etc/velkdecompose/velk-serve.toml; pages get answers
only from the origins listed there. The service is enabled and started on
installation. With it comes velk-doctor, which finds out why the computer
cannot read cards (velk-doctor --json for monitoring).]=])
set(velk_deb_stand-ins_description [=[identity card reading library - simulated reader and photo decoder
VelkDecompose reads Chinese identity documents through a card reader.

This package holds stand-ins for the two outside libraries the library
uses: a simulated card reader (libmoxapi.so) serving a sample card or the
card file named by MOXSIM_CARD, and a photo decoder (libDLL_File.so), so
that applications can be built and tested without a reader; velk-sim
places and removes the simulated reader's card or makes it fail. Production
machines install the vendor's libraries instead of this package.]=])

# Descriptions: the first line is the synopsis, an empty line starts a new
# paragraph (CPack indents the rest as Debian wants it).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${velk_deb_arch})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE velkdecompose)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_SERVE_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS ${velk_deb_stand-ins_name})
set(CPACK_DEBIAN_SERVE_PACKAGE_SUGGESTS ${velk_deb_stand-ins_name})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS ${velk_deb_stand-ins_name})
# The packages with libraries in the loader's folders refresh its cache.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_STAND-INS_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
# The service's maintainer scripts make its account and enable the unit
# the way Debian's own helpers do (deb-systemd-helper), and cope with a
# system where systemd does not run (containers, chroots).
set(velk_serve_control ${CMAKE_CURRENT_LIST_DIR}/debian/serve)
set(CPACK_DEBIAN_SERVE_PACKAGE_CONTROL_EXTRA
    ${velk_serve_control}/conffiles ${velk_serve_control}/postinst
    ${velk_serve_control}/prerm ${velk_serve_control}/postrm ${velk_serve_control}/triggers)

# The service's files outside the prefix, in the Debian packages only (not
# in `cmake --install` or the TGZ): where Debian 12 keeps units and
# sysusers.d files, and the configuration in /etc.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/velk-serve.service
        DESTINATION /lib/systemd/system COMPONENT serve EXCLUDE_FROM_ALL)
# The unit's drop-ins for later systemd versions, which postinst links in
# where the installed systemd knows them.
file(GLOB velk_serve_dropins ${CMAKE_CURRENT_LIST_DIR}/debian/velk-serve.service.d/*.conf)
install(FILES ${velk_serve_dropins}
        DESTINATION /usr/share/velkdecompose/systemd COMPONENT serve EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/velk-serve.sysusers
        DESTINATION /usr/lib/sysusers.d RENAME velkdecompose-serve.conf
        COMPONENT serve EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/velk-serve.toml
        DESTINATION /etc/velkdecompose COMPONENT serve EXCLUDE_FROM_ALL)
# The tools' Chinese catalogue (po/zh_CN.po) for the maintainer scripts,
# which say what they have to in the administrator's language through
# gettext (gettext-base), as the programs do from their own copy of it.
find_program(VELK_MSGFMT msgfmt DOC "msgfmt (gettext), for the catalogue of the Debian packages")
if(VELK_MSGFMT)
    set(velk_mo ${PROJECT_BINARY_DIR}/locale/zh_CN/velkdecompose.mo)
    add_custom_command(OUTPUT ${velk_mo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/locale/zh_CN
        COMMAND ${VELK_MSGFMT} --check -o ${velk_mo} ${PROJECT_SOURCE_DIR}/po/zh_CN.po
        DEPENDS ${PROJECT_SOURCE_DIR}/po/zh_CN.po
        COMMENT "Compiling the Chinese message catalogue"
        VERBATIM)
    add_custom_target(velk_message_catalogue ALL DEPENDS ${velk_mo})
    install(FILES ${velk_mo} DESTINATION /usr/share/locale/zh_CN/LC_MESSAGES
            COMPONENT serve EXCLUDE_FROM_ALL)
else()
    message(STATUS "msgfmt not found: the service's package says its notes in English only")
endif()

# Natively built, the dependencies on the C and C++ runtimes come from
# dpkg-shlibdeps. The
# libraries of this project are found in the build's output folder; none
# belongs to an installed package, so dpkg-shlibdeps leaves them out (the
# reader library on purpose: the runtime package must not pull in the
# stand-ins) and the dependencies between the packages come from the
# components instead.
# The floor builds (cmake/toolchains/zig.cmake) link nothing but the C
# library, and leg 15-lint holds every program to the floor's glibc: that
# is the dependency. dpkg-shlibdeps would name the Debian release that
# builds them instead (2.34 for libpthread.so.0, whose functions moved
# into libc.so.6 then), which UOS 20 or Kylin V10 could not install, and needs
# the architecture's libc6 installed, which mips64el's and loong64's are
# not.
if(VELK_GLIBC_FLOOR)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${VELK_GLIBC_FLOOR})")
else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
if(velk_deb_arch STREQUAL "loong64")
    # Debian 12's lintian does not know loong64 and takes every correct
    # LoongArch program for one of another architecture: that one tag is
    # overridden, in the packages that hold programs or libraries.
    foreach(component runtime tools serve stand-ins)
        set(name ${velk_deb_${component}_name})
        set(override ${CMAKE_CURRENT_BINARY_DIR}/lintian/${name})
        file(WRITE ${override}
             "# Debian 12's lintian does not know loong64 and takes these correct\n"
             "# LoongArch files for another architecture's.\n"
             "${name}: binary-from-other-architecture\n")
        install(FILES ${override} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
                COMPONENT ${component} EXCLUDE_FROM_ALL)
    endforeach()
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VELK_OUTPUT_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Read when cpack runs: the DEB settings apply to `cpack -G DEB` only.
set(VELK_DEB_ARCH ${velk_deb_arch})
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake.in
               ${PROJECT_BINARY_DIR}/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackOptions.cmake)

# The licence, in the TGZ; the Debian packages carry it in their copyright
# files instead (below), so its component is none of theirs.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

# Every Debian package carries its copyright and changelog files in
# /usr/share/doc/<package>/; they are left out of the TGZ.
set(velk_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${velk_changelog_gz}
    COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/debian/changelog > ${velk_changelog_gz}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
    VERBATIM)
add_custom_target(velk_deb_changelog ALL DEPENDS ${velk_changelog_gz})

foreach(component IN LISTS velk_deb_components)
    string(TOUPPER ${component} upper)
    set(name ${velk_deb_${component}_name})
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name})
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${velk_deb_${component}_section})
    set(CPACK_COMPONENT_${upper}_DESCRIPTION "${velk_deb_${component}_description}")
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${velk_changelog_gz}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
