# velk_build_targets(<variable> <folder>) sets <variable> to every target
# defined in <folder> and the folders below it, for the steps that go over
# all of them once everything is defined.
function(velk_build_targets variable folder)
    set(folders ${folder})
    set(all "")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND all ${targets})
    endwhile()
    set(${variable} ${all} PARENT_SCOPE)
endfunction()
