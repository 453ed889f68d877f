# Test harness. Host tests run natively; Windows tests run under Wine in a prefix that the test run
# creates under the build tree (never the user's own), with one wineserver kept warm for the whole run.

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

if(QUILL_WINDOWS)
    set(QUILL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix the tests run in")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
    set(QUILL_WINE_ENV "WINEPREFIX=${QUILL_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    # Other parts of the build drop .reg files here that every new prefix must import (the test CA).
    set(QUILL_PREFIX_SETUP_DIR ${CMAKE_BINARY_DIR}/prefix-setup.d)
    file(MAKE_DIRECTORY ${QUILL_PREFIX_SETUP_DIR})
    # The fonts the dialogs' faces resolve to, as on a Windows of the dialog's language (the file says why).
    configure_file(${CMAKE_SOURCE_DIR}/testworld/prefix/cjk-fonts.reg ${QUILL_PREFIX_SETUP_DIR}/cjk-fonts.reg COPYONLY)
    add_test(NAME wine.prefix.setup
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh setup ${QUILL_WINEPREFIX} ${QUILL_PREFIX_SETUP_DIR})
    set_tests_properties(wine.prefix.setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 240)
    add_test(NAME wine.prefix.stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh stop ${QUILL_WINEPREFIX})
    set_tests_properties(wine.prefix.stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# quill_add_gtest(NAME <name> SOURCES <files...> [LIBS <libs...>])
# One test executable, registered as one test. Under Wine it runs in the shared prefix.
function(quill_add_gtest)
    cmake_parse_arguments(arg "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${arg_NAME} ${arg_SOURCES})
    target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest_main)
    # Helpers every test may use in either build (the log as tests read it).
    target_include_directories(${arg_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/support)
    # Each program starts on an empty log in a folder of its own.
    target_sources(${arg_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/support/FreshLog.cpp)
    if(QUILL_WINDOWS)
        # Console programs, so that gtest's report reaches the terminal.
        target_link_options(${arg_NAME} PRIVATE -mconsole)
    endif()
    add_test(NAME ${arg_NAME} COMMAND ${arg_NAME} --gtest_brief=1)
    quill_wine_test_properties(${arg_NAME})
endfunction()

# Gives a test the Wine environment and the prefix fixture (does nothing in the host build).
function(quill_wine_test_properties test)
    if(QUILL_WINDOWS)
        set_tests_properties(${test} PROPERTIES ENVIRONMENT "${QUILL_WINE_ENV}" FIXTURES_REQUIRED wine
                             LABELS wine)
    else()
        set_tests_properties(${test} PROPERTIES LABELS host)
    endif()
endfunction()

# quill_add_prefix_test(<test> PREFIX <key> [TIMEOUT <seconds>])
# Runs a registered Windows test in its own copy of the pristine prefix, for tests that install
# packages or write machine values other tests of the shared prefix would see. The copy is
# build/prefix-<key, with '-' for '_'>, made by the test <key>.prefix.clone (fixture <key>_prefix) and
# its wineserver ended by <key>.prefix.stop. Tests naming the same key share one copy.
function(quill_add_prefix_test test)
    if(NOT QUILL_WINDOWS)
        return()
    endif()
    cmake_parse_arguments(arg "" "PREFIX;TIMEOUT" "" ${ARGN})
    if(NOT arg_PREFIX)
        message(FATAL_ERROR "quill_add_prefix_test(${test}): PREFIX is required")
    endif()
    string(REPLACE "_" "-" folder "${arg_PREFIX}")
    set(copy ${CMAKE_BINARY_DIR}/prefix-${folder})
    set(fixture ${arg_PREFIX}_prefix)
    # Tests live in their own folders' scopes, so whether the copy exists is kept build-wide.
    get_property(copies GLOBAL PROPERTY QUILL_PREFIX_COPIES)
    if(NOT arg_PREFIX IN_LIST copies)
        set_property(GLOBAL APPEND PROPERTY QUILL_PREFIX_COPIES ${arg_PREFIX})
        add_test(NAME ${arg_PREFIX}.prefix.clone
                 COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh clone ${QUILL_WINEPREFIX} ${copy})
        set_tests_properties(${arg_PREFIX}.prefix.clone PROPERTIES FIXTURES_REQUIRED wine
                             FIXTURES_SETUP ${fixture})
        add_test(NAME ${arg_PREFIX}.prefix.stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh stop ${copy})
        set_tests_properties(${arg_PREFIX}.prefix.stop PROPERTIES FIXTURES_CLEANUP ${fixture})
    endif()
    string(REPLACE "WINEPREFIX=${QUILL_WINEPREFIX}" "WINEPREFIX=${copy}" env "${QUILL_WINE_ENV}")
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" FIXTURES_REQUIRED "wine;${fixture}")
    if(arg_TIMEOUT)
        set_tests_properties(${test} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    endif()
endfunction()
