# Authenticode signing of the installer executables.
#
# The signing certificate chain and its key are build settings, never files of the repository: the maker
# passes them when configuring a release (`cmake --preset release -DQUILL_SIGNING_CHAIN=<chain.pem>
# -DQUILL_SIGNING_KEY=<key.pem>`); without them the executable is built unsigned, and
# scripts/check-release.py says so. The test world signs its build with the code-signing certificate of its
# own PKI (the testworld preset names it), so that every test runs a signed program.
#
# The signature is SHA-256, its description the publisher's name, its address the product site, and its
# signing time the commit's (QUILL_SOURCE_DATE, cmake/QuillReproducible.cmake): the same unsigned bytes,
# key and commit give the same signed bytes. The link's own output is kept under `unsigned/` beside the
# signed executable, for comparing builds before signing.
set(QUILL_SIGNING_CHAIN "" CACHE FILEPATH
    "PEM file: the code-signing certificate, then its issuers (empty: the executable is not signed)")
set(QUILL_SIGNING_KEY "" CACHE FILEPATH "PEM file: the private key of the code-signing certificate")
set(QUILL_SIGNING_DESCRIPTION "Quillworks" CACHE STRING "The signature's description: the publisher's name")
if((QUILL_SIGNING_CHAIN STREQUAL "" AND NOT QUILL_SIGNING_KEY STREQUAL "") OR
   (QUILL_SIGNING_KEY STREQUAL "" AND NOT QUILL_SIGNING_CHAIN STREQUAL ""))
    message(FATAL_ERROR "QUILL_SIGNING_CHAIN and QUILL_SIGNING_KEY are given together or not at all")
endif()
if(NOT QUILL_SIGNING_CHAIN STREQUAL "")
    find_program(QUILL_OSSLSIGNCODE osslsigncode REQUIRED)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

# Signs `target` after each link when a signing certificate is given; does nothing otherwise.
function(quill_sign_executable target)
    if(QUILL_SIGNING_CHAIN STREQUAL "")
        return()
    endif()
    # A new key or chain signs again: the link waits for them (and for the rule that makes them, when
    # they are made by this build, as the test world's are).
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QUILL_SIGNING_CHAIN} ${QUILL_SIGNING_KEY})
    if(QUILL_SIGNING_CHAIN MATCHES "^${CMAKE_BINARY_DIR}/testworld/pki/")
        add_dependencies(${target} qtw_pki)
    endif()
    set(unsigned $<TARGET_FILE_DIR:${target}>/unsigned/$<TARGET_FILE_NAME:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/unsigned
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${unsigned}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/sign-executable.py
                --chain ${QUILL_SIGNING_CHAIN} --key ${QUILL_SIGNING_KEY} --time ${QUILL_SOURCE_DATE}
                --description ${QUILL_SIGNING_DESCRIPTION} --url ${QUILL_PRODUCT_SITE_URL}
                ${unsigned} $<TARGET_FILE:${target}>
        COMMENT "Signing ${target}"
        VERBATIM)
endfunction()
