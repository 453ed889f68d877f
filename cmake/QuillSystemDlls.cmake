# The system DLLs that are not known DLLs, delay-loaded from the system folder.
#
# A DLL named in the import table is found by the loader's search, which looks beside the executable first
# unless the name is a known DLL. The installer runs from a Downloads folder, so each such DLL is linked
# through a delay-import library instead: the first call into it goes through the delay-load helper, whose
# hook (src/windows/common/sysinfo/SystemLibraries.cpp) loads it from the system folder only. Link
# `quill_system_<name>` where the plain import library `<name>` would be linked.
#
# Each library holds only the functions listed here. A call into another function of these DLLs fails to
# link (the plain import libraries are not linked): add the function to its list. The list also keeps
# the functions' stubs: ld drops the code of an import-library member whose function symbol nobody names
# (the code calls through the "__imp_" slot), and a delay-loaded slot points at that code until its
# first call, so each function's symbol is named on the link line ("-u").
set(QUILL_DELAY_LOADED_version GetFileVersionInfoA GetFileVersionInfoSizeA VerQueryValueW)
set(QUILL_DELAY_LOADED_msi
    MsiCloseHandle MsiConfigureProductExA MsiDatabaseOpenViewA MsiEnableLogA MsiEnumProductsA
    MsiEnumRelatedProductsA MsiGetProductInfoA MsiInstallProductA MsiOpenDatabaseA MsiRecordGetFieldCount
    MsiRecordGetStringA MsiSetExternalUIW MsiSetInternalUI MsiViewClose MsiViewExecute MsiViewFetch)
set(QUILL_DELAY_LOADED_wininet
    HttpOpenRequestA HttpQueryInfoA HttpSendRequestA InternetCloseHandle InternetCombineUrlA InternetConnectA
    InternetCrackUrlA InternetErrorDlg InternetGetConnectedState InternetOpenA InternetQueryOptionA
    InternetReadFile InternetSetOptionA)
set(QUILL_DELAY_LOADED_wintrust WTHelperGetProvSignerFromChain WTHelperProvDataFromStateData WinVerifyTrust)
set(QUILL_DELAY_LOADED_crypt32
    CertCloseStore CertFreeCertificateChain CertGetCertificateChain CertOpenSystemStoreW
    CertVerifyCertificateChainPolicy CryptBinaryToStringA
    CryptProtectData CryptStringToBinaryA CryptUnprotectData)
set(QUILL_DELAY_LOADED_uxtheme SetWindowTheme)
set(QUILL_DELAY_LOADED_DLLS version msi wininet wintrust crypt32 uxtheme)

if(NOT QUILL_WINDOWS)
    return()
endif()

find_program(QUILL_NM NAMES i686-w64-mingw32-nm REQUIRED)
find_program(QUILL_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
set(QUILL_DELAY_LIB_DIR ${CMAKE_BINARY_DIR}/delayimp)
file(MAKE_DIRECTORY ${QUILL_DELAY_LIB_DIR})

foreach(name IN LISTS QUILL_DELAY_LOADED_DLLS)
    find_library(QUILL_IMPORT_LIB_${name} NAMES lib${name}.a REQUIRED)
    # The stdcall decoration ("Name@N") of each function, as the toolchain's own import library has it.
    execute_process(COMMAND ${QUILL_NM} ${QUILL_IMPORT_LIB_${name}} OUTPUT_VARIABLE symbols
                    COMMAND_ERROR_IS_FATAL ANY)
    set(exports "")
    set(keep "")
    foreach(function IN LISTS QUILL_DELAY_LOADED_${name})
        string(REGEX MATCH " T _${function}(@[0-9]+)?\n" found "${symbols}")
        if(NOT found)
            message(FATAL_ERROR "${QUILL_IMPORT_LIB_${name}} has no function ${function}")
        endif()
        string(STRIP "${found}" found)
        string(REGEX REPLACE "^T _" "" decorated "${found}")
        string(APPEND exports "${decorated}\n")
        list(APPEND keep "LINKER:-u,_${decorated}")
    endforeach()
    file(WRITE ${QUILL_DELAY_LIB_DIR}/${name}.def "LIBRARY ${name}.dll\nEXPORTS\n${exports}")
    # --kill-at: the DLL's export names carry no "@N", the symbols the code links against do.
    execute_process(COMMAND ${QUILL_DLLTOOL} --kill-at --input-def ${name}.def --dllname ${name}.dll
                            --output-delaylib lib${name}_delayed.a
                    WORKING_DIRECTORY ${QUILL_DELAY_LIB_DIR} COMMAND_ERROR_IS_FATAL ANY)
    add_library(quill_system_${name} INTERFACE)
    target_link_libraries(quill_system_${name} INTERFACE ${QUILL_DELAY_LIB_DIR}/lib${name}_delayed.a)
    # The system-folder hook is named too: the delay-load helper refers to it only after the hook's
    # library has been passed.
    target_link_options(quill_system_${name} INTERFACE ${keep} "LINKER:-u,___pfnDliNotifyHook2")
endforeach()
