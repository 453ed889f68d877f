# Build settings: the values that differ between the maker's release and the local test world.
# Presets set them; the defaults here are those of the test world so that a bare configure still works.
set(QUILL_CONFIG_URL "https://localhost/qvm/installer-config.xml" CACHE STRING
    "Built-in address of the installer configuration document")
set(QUILL_ALLOWED_DOMAINS "localhost" CACHE STRING "The maker's domains, separated by semicolons")
set(QUILL_PROBE_URL "http://localhost/probe" CACHE STRING "Connectivity probe address")
set(QUILL_METRICS_URL "https://localhost/ping" CACHE STRING "Usage-metrics endpoint")
set(QUILL_BASELINE_URL "https://localhost/applet/quillLatestVersion.xml" CACHE STRING
    "Address of the security-baseline document")
set(QUILL_PING_TOKEN "0a1b2c" CACHE STRING
    "Token that pings to the production endpoint carry: six lower-case hexadecimal digits")
set(QUILL_PING_MARKERS "testworldmark;testworldplain" CACHE STRING
    "Marker words of pings to other endpoints: 13 lower-case letters (https) and 14 (plain http)")
if(NOT QUILL_PING_TOKEN MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
    message(FATAL_ERROR "QUILL_PING_TOKEN must be six lower-case hexadecimal digits")
endif()
if(NOT QUILL_PING_MARKERS MATCHES "^[a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z];[a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z]$")
    message(FATAL_ERROR "QUILL_PING_MARKERS must be a word of 13 and a word of 14 lower-case letters, separated by ';'")
endif()
# Network patience: every request gives up when connecting, sending or waiting for the next byte takes
# longer than these (milliseconds); a failed transfer is tried again, with growing pauses, until its
# attempts are used up or retrying would go past the budget (seconds, counted from its first attempt).
set(QUILL_NET_CONNECT_TIMEOUT_MS 30000 CACHE STRING "Connect timeout of every request (ms)")
set(QUILL_NET_SEND_TIMEOUT_MS 30000 CACHE STRING "Send timeout of every request (ms)")
set(QUILL_NET_RECEIVE_TIMEOUT_MS 30000 CACHE STRING "Longest wait for a byte of an answer (ms)")
set(QUILL_DOWNLOAD_ATTEMPTS 4 CACHE STRING "Attempts per downloaded file, the first included")
set(QUILL_DOWNLOAD_RETRY_FIRST_DELAY_MS 1000 CACHE STRING "Pause before the first retry (ms); doubles after each")
set(QUILL_DOWNLOAD_RETRY_BUDGET_S 120 CACHE STRING "No retry starts later than this after a file's first attempt (s)")
foreach(setting QUILL_NET_CONNECT_TIMEOUT_MS QUILL_NET_SEND_TIMEOUT_MS QUILL_NET_RECEIVE_TIMEOUT_MS
                QUILL_DOWNLOAD_ATTEMPTS QUILL_DOWNLOAD_RETRY_FIRST_DELAY_MS QUILL_DOWNLOAD_RETRY_BUDGET_S)
    if(NOT "${${setting}}" MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${setting} must be a whole number")
    endif()
endforeach()
set(QUILL_CHECKSUM_FULL "" CACHE STRING "SHA-256 of the full runtime package as served")
set(QUILL_CHECKSUM_PATCH "" CACHE STRING "SHA-256 of the patch runtime package as served")
set(QUILL_CHECKSUM_AU "" CACHE STRING "SHA-256 of the auto-update package as served")

# Hooks that let the test world drive the product (scripted message-box answers, and the like). Only
# the test world's preset turns them on; a release never carries them.
option(QUILL_TEST_HOOKS "Compile the test world's hooks into the product" OFF)
if(QUILL_TEST_HOOKS AND NOT (QUILL_WINDOWS AND QUILL_BUILD_TESTS))
    message(FATAL_ERROR "QUILL_TEST_HOOKS needs the test world: a Windows build with QUILL_BUILD_TESTS")
endif()

# A Windows build with tests builds the test world, and its product must accept the packages that world
# serves: there the digests come from the served files themselves, made at build time, and the three
# values above are not used.
if(QUILL_WINDOWS AND QUILL_BUILD_TESTS)
    set(quill_testworld_digests_default ON)
else()
    set(quill_testworld_digests_default OFF)
endif()
option(QUILL_TESTWORLD_DIGESTS "Take the package digests from the packages the test world serves"
       ${quill_testworld_digests_default})
if(QUILL_TESTWORLD_DIGESTS)
    if(NOT (QUILL_WINDOWS AND QUILL_BUILD_TESTS))
        message(FATAL_ERROR "QUILL_TESTWORLD_DIGESTS needs the test world: a Windows build with QUILL_BUILD_TESTS")
    endif()
    foreach(setting QUILL_CHECKSUM_FULL QUILL_CHECKSUM_PATCH QUILL_CHECKSUM_AU)
        if(NOT "${${setting}}" STREQUAL "")
            message(WARNING "${setting} is ignored: QUILL_TESTWORLD_DIGESTS takes the test world's digests")
        endif()
    endforeach()
else()
    # A digest that is set must be one the installer can compare: 64 lower-case hexadecimal characters.
    foreach(setting QUILL_CHECKSUM_FULL QUILL_CHECKSUM_PATCH QUILL_CHECKSUM_AU)
        if(NOT "${${setting}}" STREQUAL "" AND NOT "${${setting}}" MATCHES "^[0-9a-f]+$")
            message(FATAL_ERROR "${setting} must be 64 lower-case hexadecimal characters or empty")
        endif()
        string(LENGTH "${${setting}}" quill_digest_length)
        if(NOT quill_digest_length EQUAL 0 AND NOT quill_digest_length EQUAL 64)
            message(FATAL_ERROR "${setting} must be 64 lower-case hexadecimal characters or empty")
        endif()
    endforeach()
endif()
set(QUILL_TESTWORLD_DIGESTS_01 0)
if(QUILL_TESTWORLD_DIGESTS)
    set(QUILL_TESTWORLD_DIGESTS_01 1)
endif()

set(QUILL_SETTINGS_HEADER ${CMAKE_BINARY_DIR}/generated/quill/BuildSettings.h)
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildSettings.h.in ${QUILL_SETTINGS_HEADER} @ONLY)
add_library(quill_build_settings INTERFACE)
target_include_directories(quill_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)

# The package digests have a header and a target of their own, so that only their users wait for the
# test world's packages to be generated (the target quill_testworld_digests comes from testworld/).
set(QUILL_DIGESTS_HEADER ${CMAKE_BINARY_DIR}/generated/quill/PackageDigests.h)
configure_file(${CMAKE_SOURCE_DIR}/cmake/PackageDigests.h.in ${QUILL_DIGESTS_HEADER} @ONLY)
add_library(quill_package_digests INTERFACE)
target_link_libraries(quill_package_digests INTERFACE quill_build_settings)
if(QUILL_TESTWORLD_DIGESTS)
    target_link_libraries(quill_package_digests INTERFACE quill_testworld_digests)
endif()
