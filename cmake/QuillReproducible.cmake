# Reproducible executables: the same commit built in any two folders gives the same bytes, so that a
# third party can rebuild a release and compare it with the one the maker signed.
#
# QUILL_SOURCE_DATE is the commit's time (seconds since 1970, UTC): SOURCE_DATE_EPOCH when the
# environment sets it, else the commit date of the checked-out HEAD. It is the only time a build may put
# into its output: the Authenticode signing time (cmake/QuillSigning.cmake) comes from it, never from
# the clock. A value given on the command line stays; one the build found itself follows HEAD: the
# build configures itself again when HEAD moves (a commit, a checkout).
find_package(Git QUIET)
set(quill_source_date_found "")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(quill_source_date_found "$ENV{SOURCE_DATE_EPOCH}")
elseif(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE quill_source_date_found OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE quill_git_result ERROR_QUIET)
    if(NOT quill_git_result EQUAL 0)
        set(quill_source_date_found "")
    endif()
endif()
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE quill_head_log
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(quill_head_log AND EXISTS "${quill_head_log}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${quill_head_log}")
    endif()
endif()
if(quill_source_date_found STREQUAL "")
    # No commit to take it from (an exported tree without SOURCE_DATE_EPOCH): a fixed time rather than
    # the clock, so that two such builds still agree.
    set(quill_source_date_found 0)
endif()
if(NOT DEFINED QUILL_SOURCE_DATE OR "${QUILL_SOURCE_DATE}" STREQUAL "${QUILL_SOURCE_DATE_FOUND}")
    set(QUILL_SOURCE_DATE "${quill_source_date_found}" CACHE STRING
        "The commit's time in seconds since 1970 (UTC): the only time a build puts into its output" FORCE)
    set(QUILL_SOURCE_DATE_FOUND "${quill_source_date_found}" CACHE INTERNAL "The time the build found itself")
endif()
if(NOT QUILL_SOURCE_DATE MATCHES "^[0-9]+$")
    message(FATAL_ERROR "QUILL_SOURCE_DATE must be a whole number of seconds since 1970")
endif()

if(NOT QUILL_WINDOWS)
    return()
endif()
# No build paths: __FILE__ (the source locations of exceptions and log records, assertions) names the
# file inside the repository ("src/common/share/log/Logger.cpp"), or inside the build folder for generated
# files ("build/generated/..."). GCC applies the last map that matches, and the build folder usually lies
# inside the source folder: it comes second.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/)
# No link time: the PE header's TimeDateStamp stays 0 (the linker writes the clock there by default).
add_link_options(-Wl,--no-insert-timestamp)
