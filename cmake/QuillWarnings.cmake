# Warnings on everywhere; the build is kept free of them, and a new one fails it (every preset the
# test command builds). `cmake --compile-no-warning-as-error` lets one look past them locally.
add_compile_options(-Wall -Wextra)
set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
if(QUILL_WINDOWS)
    # The product targets Windows 7 and later and speaks the ANSI and wide APIs explicitly.
    add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0800 NOMINMAX WIN32_LEAN_AND_MEAN)
    # A downloaded installer should be small: optimised builds are optimised for size (at -O3 the
    # executable was 3.4 times as large), each function and datum in its own section so that the linker
    # drops the unused ones, and carry no symbols. Hot loops take speed back on their own targets (the
    # LZMA decoder).
    add_compile_options($<$<CONFIG:Release>:-Os> $<$<CONFIG:Release>:-ffunction-sections>
                        $<$<CONFIG:Release>:-fdata-sections>)
    add_link_options($<$<CONFIG:Release>:-s> $<$<CONFIG:Release>:-Wl,--gc-sections>)
else()
    option(QUILL_SANITIZE "Build the host code with AddressSanitizer and UBSan" ON)
    if(QUILL_SANITIZE)
        add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        add_link_options(-fsanitize=address,undefined)
    endif()
endif()
