#pragma once

#include <string>

struct HINSTANCE__;

// Where the installer's DLLs come from. The installer runs elevated from a folder others may write (a
// Downloads folder), so no DLL is ever looked for beside the executable or in the current directory: the
// system DLLs that are not known DLLs are delay-loaded (cmake/QuillSystemDlls.cmake) and their first call
// loads them here, from the system folder; every other load names its search.
namespace systemlibraries {

// Restricts the default search of every later load, the delay-loaded DLLs' dependencies included, to the
// system folder. Called first thing in the entry point. Answers false where the system lacks
// SetDefaultDllDirectories (Windows 7 without its loader update); the loads below then go by full path.
bool restrictSearchToSystemFolder() noexcept;

// Loads `name` (a bare file name, "msimsg.dll") by its full path in the system folder, its dependencies
// from there too, with `flags` added (LOAD_LIBRARY_AS_DATAFILE for resources). A module of that name
// loaded from elsewhere is not answered. Answers null with the last error set when it cannot.
HINSTANCE__* loadFromSystemFolder(const std::wstring& name, unsigned long flags = 0) noexcept;

// Loads the library at `path`, a full path, finding its own dependencies beside it and in the system
// folder, never beside the executable. Answers null with the last error set when it cannot, and with
// ERROR_INVALID_PARAMETER for a path that is not full.
HINSTANCE__* loadByFullPath(const std::wstring& path) noexcept;

}  // namespace systemlibraries
