# Include roots: a library's consumers see only the folders that library publishes, each under the name
# docs/layout.md gives it (`#include "net/HttpConnection.h"`). Every library gets a folder of its own in
# the build tree, <build>/include/<library>, holding one symbolic link per published folder; that folder
# is the library's PUBLIC include directory. A source folder's parent is never on the include path, so a
# library compiles against the folders of what it links and of nothing else: an include of a sibling it
# does not link fails to compile instead of resolving by chance.

# quill_public_folder(<library> <name> <folder> [<name> <folder>]...)
#   Publishes each <folder> (relative to the current source folder, or absolute) as <name>, which may
#   have several parts ("online/files").
function(quill_public_folder library)
    _quill_link_folders(${library} PUBLIC ${ARGN})
endfunction()

# quill_private_folder(<library> <name> <folder> [<name> <folder>]...)
#   The same for the library's own sources only: a header-only part of a component it does not link.
function(quill_private_folder library)
    _quill_link_folders(${library} PRIVATE ${ARGN})
endfunction()

function(_quill_link_folders library scope)
    set(pairs ${ARGN})
    list(LENGTH pairs count)
    math(EXPR odd "${count} % 2")
    if(count EQUAL 0 OR odd)
        message(FATAL_ERROR "quill_public_folder(${library} ...): expects pairs of a name and a folder")
    endif()
    set(root ${CMAKE_BINARY_DIR}/include/${library})
    if(scope STREQUAL "PRIVATE")
        set(root ${CMAKE_BINARY_DIR}/include/${library}-private)
    endif()
    while(pairs)
        list(POP_FRONT pairs name folder)
        cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
                   OUTPUT_VARIABLE target)
        string(REGEX REPLACE "/$" "" target "${target}")
        if(NOT IS_DIRECTORY ${target})
            message(FATAL_ERROR "quill_public_folder(${library} ${name} ...): ${target} is no folder")
        endif()
        set(link ${root}/${name})
        get_filename_component(parent ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        # A link left by an earlier configure may point elsewhere (a folder that moved): make it anew.
        if(IS_SYMLINK ${link})
            file(READ_SYMLINK ${link} current)
            if(NOT current STREQUAL target)
                file(REMOVE ${link})
            endif()
        endif()
        if(NOT IS_SYMLINK ${link})
            file(CREATE_LINK ${target} ${link} SYMBOLIC)
        endif()
    endwhile()
    target_include_directories(${library} ${scope} ${root})
endfunction()
