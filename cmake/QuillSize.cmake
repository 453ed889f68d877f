# The size of the downloaded executable, beyond the optimisation for size in QuillWarnings.cmake. On by
# default in the release build (no tests), whose one executable is what users download; the test builds
# keep their many links quick, and their tests cast by run-time type.
# - Link-time optimisation inlines and drops across the static libraries (-8 % of the executable). One
#   partition: this compiler's partitioned LTO stops with an internal error on the product.
# - No run-time type information: the product never asks a type for its name nor casts by it, and a
#   thrown type still carries what its handlers need (-1.3 %).
if(QUILL_WINDOWS)
    if(QUILL_BUILD_TESTS)
        set(quill_size_codegen_default OFF)
    else()
        set(quill_size_codegen_default ON)
    endif()
    option(QUILL_SIZE_CODEGEN "Link-time optimisation and no RTTI in optimised builds" ${quill_size_codegen_default})
    if(QUILL_SIZE_CODEGEN)
        set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
        add_link_options($<$<CONFIG:Release>:-flto-partition=one>)
        add_compile_options($<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-fno-rtti>)
    endif()
endif()
