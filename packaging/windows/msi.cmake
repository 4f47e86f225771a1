# The Windows Installer package VelkDecompose-<version>-<arch>.msi, built
# by the target "msi" with wixl (msitools) into the build tree's packages/.
#
# Its files are installed as the component "msi" into a layout of the
# installation folder (msi-layout/), and wixl packs that layout as the
# generated VelkDecompose.wxs lists it, feature by feature.

find_program(VELK_WIXL wixl)
if(NOT VELK_WIXL)
    message(STATUS "wixl not found (Debian package wixl): no target msi")
    return()
endif()

if(VELK_WINDOWS_X86)
    set(msi_arch x86)
    set(msi_program_files ProgramFilesFolder)
    set(msi_win64 no)
else()
    set(msi_arch x64)
    set(msi_program_files ProgramFiles64Folder)
    set(msi_win64 yes)
endif()
set(msi_layout ${PROJECT_BINARY_DIR}/msi-layout)
set(msi_file ${PROJECT_BINARY_DIR}/packages/${PROJECT_NAME}-${PROJECT_VERSION}-${msi_arch}.msi)
set(msi EXCLUDE_FROM_ALL COMPONENT msi)

# Lists the files of a folder of the layout for the .wxs: one component
# per file (so that each is installed and removed on its own), and the
# references of a feature to them.
function(velk_msi_files folder names)
    string(TOUPPER "${folder}" variable)
    string(REGEX REPLACE "[^A-Z0-9]" "_" variable "${variable}")
    set(components "")
    set(refs "")
    foreach(name IN LISTS names)
        if(folder STREQUAL ".")
            set(path ${name})
        else()
            set(path ${folder}/${name})
        endif()
        string(MAKE_C_IDENTIFIER "f_${path}" id)
        string(APPEND components
            "            <Component Id=\"${id}\" Guid=\"*\" Win64=\"${msi_win64}\">\n"
            "              <File Id=\"${id}\" Name=\"${name}\" Source=\"${path}\" KeyPath=\"yes\"/>\n"
            "            </Component>\n")
        string(APPEND refs "      <ComponentRef Id=\"${id}\"/>\n")
    endforeach()
    set(${ARGN}_COMPONENTS "${components}" PARENT_SCOPE)
    set(${ARGN}_REFS "${refs}" PARENT_SCOPE)
endfunction()

# The feature VelkDecompose: the library and its card core, the tools, the
# sample page, the licence (velk-serve.exe has a component of its own in the .wxs, the
# service's).
set(msi_tools velk-read velk-decode)
if(TARGET velk-doctor)
    list(APPEND msi_tools velk-doctor)
endif()
install(TARGETS VelkDecompose VelkCard
        RUNTIME DESTINATION . ${msi}
        ARCHIVE DESTINATION lib ${msi}
        PUBLIC_HEADER DESTINATION include ${msi})
# velk-serve-setup.exe is what the installer runs to configure the service;
# velk-serve-setup-action.dll passes it the properties, from the package's
# Binary table (actions/ is in the layout only).
install(TARGETS velk-serve velk-serve-setup ${msi_tools} RUNTIME DESTINATION . ${msi})
install(TARGETS velk-serve-setup-action LIBRARY DESTINATION actions ${msi})
set(main_names VelkDecompose.dll VelkCard.dll velk-serve-setup.exe)
foreach(tool IN LISTS msi_tools)
    list(APPEND main_names ${tool}.exe)
endforeach()
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt ${msi})
    list(APPEND main_names LICENSE.txt)
endif()
velk_msi_files(. "${main_names}" VELK_MSI_MAIN)
# The sample page as velk_install_web_page() installs it: the client's
# module in place of the source tree's link, the generator left out. Its
# subfolders (i18n/) are folders of the package of their own.
velk_install_web_page(web ${msi})
set(web_source ${PROJECT_SOURCE_DIR}/examples/web)
file(GLOB_RECURSE web_files RELATIVE ${web_source} LIST_DIRECTORIES false ${web_source}/*)
list(FILTER web_files EXCLUDE REGEX "(^|/)make_countries\\.py$")
list(SORT web_files)
set(web_top "")
set(web_folders "")
foreach(file IN LISTS web_files)
    get_filename_component(folder ${file} DIRECTORY)
    get_filename_component(file_name ${file} NAME)
    if(folder STREQUAL "")
        list(APPEND web_top ${file_name})
    elseif(folder MATCHES "/")
        message(FATAL_ERROR "examples/web/${file}: the package lays out one level of subfolders")
    else()
        list(APPEND web_folders ${folder})
        list(APPEND web_in_${folder} ${file_name})
    endif()
endforeach()
velk_msi_files(web "${web_top}" VELK_MSI_WEB)
list(REMOVE_DUPLICATES web_folders)
foreach(folder IN LISTS web_folders)
    velk_msi_files(web/${folder} "${web_in_${folder}}" web_sub)
    string(MAKE_C_IDENTIFIER "d_web_${folder}" folder_id)
    string(APPEND VELK_MSI_WEB_COMPONENTS
        "            <Directory Id=\"${folder_id}\" Name=\"${folder}\">\n"
        "${web_sub_COMPONENTS}"
        "            </Directory>\n")
    string(APPEND VELK_MSI_WEB_REFS "${web_sub_REFS}")
endforeach()

# The service's Group Policy templates, for the administrators to copy
# into a domain's central store or to import into Intune.
set(policy_source ${PROJECT_SOURCE_DIR}/packaging/windows/policy)
install(FILES ${policy_source}/VelkDecompose.admx DESTINATION PolicyDefinitions ${msi})
velk_msi_files(PolicyDefinitions VelkDecompose.admx VELK_MSI_POLICY)
foreach(language en-US zh-CN)
    install(FILES ${policy_source}/${language}/VelkDecompose.adml
            DESTINATION PolicyDefinitions/${language} ${msi})
    velk_msi_files(PolicyDefinitions/${language} VelkDecompose.adml policy_language)
    string(MAKE_C_IDENTIFIER "d_policy_${language}" folder_id)
    string(APPEND VELK_MSI_POLICY_COMPONENTS
        "            <Directory Id=\"${folder_id}\" Name=\"${language}\">\n"
        "${policy_language_COMPONENTS}"
        "            </Directory>\n")
    string(APPEND VELK_MSI_POLICY_REFS "${policy_language_REFS}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${policy_source})

# The feature SimulatedReader: the stand-ins beside the library.
install(TARGETS moxapi DLL_File RUNTIME DESTINATION . ${msi})
velk_msi_files(. "moxapi.dll;DLL_File.dll" VELK_MSI_SIMULATED)

# The feature SDK: as in the SDK zip, without the architecture folders.
velk_msi_files(include "VelkDecompose.h;VelkCard.h" VELK_MSI_INCLUDE)
get_target_property(velk_def VelkDecompose VELK_DEF_FILE)
get_target_property(velk_msvc_import VelkDecompose VELK_MSVC_IMPORT_LIBRARY)
get_target_property(moxapi_def velk_moxapi_import VELK_DEF_FILE)
get_target_property(moxapi_import velk_moxapi_import VELK_IMPORT_LIBRARY)
install(FILES ${velk_def} DESTINATION lib RENAME VelkDecompose.def ${msi})
install(FILES ${moxapi_def} DESTINATION lib RENAME moxapi.def ${msi})
install(FILES ${velk_msvc_import} ${moxapi_import} DESTINATION lib ${msi})
get_target_property(card_def VelkCard VELK_DEF_FILE)
get_target_property(card_msvc_import VelkCard VELK_MSVC_IMPORT_LIBRARY)
install(FILES ${card_def} DESTINATION lib RENAME VelkCard.def ${msi})
install(FILES ${card_msvc_import} DESTINATION lib ${msi})
get_filename_component(velk_msvc_import_name ${velk_msvc_import} NAME)
get_filename_component(moxapi_import_name ${moxapi_import} NAME)
velk_msi_files(lib "libVelkDecompose.dll.a;VelkDecompose.def;moxapi.def;${velk_msvc_import_name};${moxapi_import_name};libVelkCard.dll.a;VelkCard.def;VelkCard.lib"
               VELK_MSI_LIB)
set(dotnet ${PROJECT_SOURCE_DIR}/bindings/dotnet)
file(GLOB dotnet_project_files RELATIVE ${dotnet}/VelkDecompose
     ${dotnet}/VelkDecompose/*.cs ${dotnet}/VelkDecompose/*.csproj)
list(SORT dotnet_project_files)
install(FILES ${dotnet}/README.md DESTINATION bindings/dotnet ${msi})
install(DIRECTORY ${dotnet}/VelkDecompose/ DESTINATION bindings/dotnet/VelkDecompose ${msi}
        FILES_MATCHING PATTERN "*.cs" PATTERN "*.csproj")
velk_msi_files(bindings/dotnet README.md VELK_MSI_DOTNET)
velk_msi_files(bindings/dotnet/VelkDecompose "${dotnet_project_files}" VELK_MSI_DOTNET_PROJECT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/examples/web ${dotnet}/VelkDecompose)


set(msi_wxs ${PROJECT_BINARY_DIR}/packaging/VelkDecompose.wxs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelkDecompose.wxs.in ${msi_wxs} @ONLY)

# What wixl has no attribute for, set in its tables afterwards: the
# properties an unprivileged client may pass to the installation (with
# the two of MajorUpgrade), and the custom actions' types: 18 (a program
# of the package) + 1024 in the script + 2048 no impersonation, 256 for
# the rollback action, 512 for the commit action, and 64 for both whose
# exit status is ignored; 1 (a DLL of the Binary table) + 1024 + 2048 for
# the two that take properties, and 51 (a property set) for their
# immediate twins; 8192 keeps the data of those that get the token out
# of the log.
set(msi_secure_properties VELK_ALLOW_ORIGIN VELK_PORT VELK_READER_PORT VELK_TOKEN
    VELK_AUDIT_RETENTION_DAYS VELK_BROWSER_POLICY VELK_REMOVE_DATA WIX_DOWNGRADE_DETECTED
    WIX_UPGRADE_DETECTED)
list(JOIN msi_secure_properties "$<SEMICOLON>" msi_secure_properties)
set(msi_queries
    -q "UPDATE `Property` SET `Value` = '${msi_secure_properties}' WHERE `Property` = 'SecureCustomProperties'"
    -q "UPDATE `CustomAction` SET `Type` = 11265 WHERE `Action` = 'ConfigureVelkServe'"
    -q "UPDATE `CustomAction` SET `Type` = 8243 WHERE `Action` = 'ConfigureVelkServeData'"
    -q "UPDATE `CustomAction` SET `Type` = 3073 WHERE `Action` = 'BrowserPolicyVelkServe'"
    -q "UPDATE `CustomAction` SET `Type` = 51 WHERE `Action` = 'BrowserPolicyVelkServeData'"
    -q "UPDATE `CustomAction` SET `Type` = 3410 WHERE `Action` = 'RollbackVelkServe'"
    -q "UPDATE `CustomAction` SET `Type` = 3666 WHERE `Action` = 'CommitVelkServe'")
find_program(VELK_MSIBUILD msibuild REQUIRED)
find_program(VELK_MSIINFO msiinfo REQUIRED)
# The same files at the same commit give the same package: the files' and
# the package's times the commit's, its product and package codes named by
# the commit (reproducible_msi.py). A signature adds its own time.
find_program(VELK_MSI_PYTHON NAMES python3 REQUIRED)
set(msi_reproducible ${VELK_MSI_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/reproducible_msi.py)

# Signed (cmake/VelkSigning.cmake): the binaries again once the layout has
# stripped them, and the package itself.
velk_sign_step(msi_sign_layout ${msi_layout})
velk_sign_step(msi_sign_package ${msi_file})
set(msi_targets VelkDecompose velk-serve velk-serve-setup velk-serve-setup-action moxapi DLL_File
    velk_msvc_import_library
    ${msi_tools})
add_custom_target(msi
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${msi_layout}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --component msi --prefix ${msi_layout}
            --strip
    ${msi_sign_layout}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packages
    COMMAND ${msi_reproducible} wixl ${msi_layout} ${msi_arch}
            ${VELK_WIXL} --arch ${msi_arch} -D Version=${PROJECT_VERSION}
            -D ProgramFiles=${msi_program_files} -D Win64=${msi_win64} -o ${msi_file} ${msi_wxs}
    COMMAND ${VELK_MSIBUILD} ${msi_file} ${msi_queries}
    COMMAND ${msi_reproducible} summary ${VELK_MSIINFO} ${msi_file} ${msi_arch}
    ${msi_sign_package}
    COMMAND ${CMAKE_COMMAND} -E echo "msi: ${msi_file}"
    COMMENT "Making ${PROJECT_NAME}-${PROJECT_VERSION}-${msi_arch}.msi"
    VERBATIM)
add_dependencies(msi ${msi_targets})
