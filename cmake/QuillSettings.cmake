# Build settings: the values that differ between the maker's release and the local test world.
# Presets set them; the defaults here are those of the test world so that a bare configure still works.
set(QUILL_CONFIG_URL "https://localhost/qvm/installer-config.xml" CACHE STRING
    "Built-in address of the installer configuration document")
set(QUILL_ALLOWED_DOMAINS "localhost" CACHE STRING "The maker's domains, separated by semicolons")
set(QUILL_PROBE_URL "http://localhost/probe" CACHE STRING "Connectivity probe address")
set(QUILL_METRICS_URL "https://localhost/ping" CACHE STRING "Usage-metrics endpoint")
set(QUILL_PING_TOKEN "testworld-token" CACHE STRING "Token sent with pings")
set(QUILL_PING_MARKERS "testworld" CACHE STRING "Marker words of the pings")
set(QUILL_CHECKSUM_FULL "" CACHE STRING "SHA-256 of the full runtime package as served")
set(QUILL_CHECKSUM_PATCH "" CACHE STRING "SHA-256 of the patch runtime package as served")
set(QUILL_CHECKSUM_AU "" CACHE STRING "SHA-256 of the auto-update package as served")

set(QUILL_SETTINGS_HEADER ${CMAKE_BINARY_DIR}/generated/quill/BuildSettings.h)
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildSettings.h.in ${QUILL_SETTINGS_HEADER} @ONLY)
add_library(quill_build_settings INTERFACE)
target_include_directories(quill_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
