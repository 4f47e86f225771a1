# 32-bit Windows: import libraries for DLLs whose functions are standard
# call and exported under plain names.
#
# The linker's own import library of such a DLL (--kill-at) names the
# functions plainly, so that callers compiled against a standard-call
# header, which ask for name@size, would not link. dlltool makes one from
# the decorated export list that offers name@size to the caller's linker
# and imports the plain name at load time.
#
# velk_stdcall_import_library(<target> <decorated .def>)
#   replaces the target's import library after each link.
find_program(VELK_DLLTOOL NAMES ${CMAKE_DLLTOOL} ${VELK_MINGW_PREFIX}-dlltool dlltool REQUIRED)

function(velk_stdcall_import_library target def)
    target_sources(${target} PRIVATE ${def})
    target_link_options(${target} PRIVATE -Wl,--kill-at)
    # In the library's folder, by its name alone: dlltool names the
    # library's members after the path it is given.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E chdir $<TARGET_LINKER_FILE_DIR:${target}>
                ${VELK_DLLTOOL} --kill-at -d ${def} -D $<TARGET_FILE_NAME:${target}>
                -l $<TARGET_LINKER_FILE_NAME:${target}>
        COMMENT "Making the standard-call import library of $<TARGET_FILE_NAME:${target}>"
        VERBATIM)
endfunction()
