#pragma once

// Folders that only administrators and the system may change. The installer runs elevated while a
// standard user, or a sandboxed process, may write the user's folders and create folders of its own
// in the machine's: what the elevated process trusts, installs or loads comes from a folder this
// decides is the administrators' alone. Paths are in the ANSI code page, as in FileUtils.

#include <string>

namespace protectedfolder {

// What a folder's security said about it.
enum class Trust {
    Trusted,           // owned by the administrators or the system, and nobody else may change it
    Missing,           // nothing there
    ReparsePoint,      // the folder, or a folder on its path, is a link (junction, mount point, symlink)
    ForeignOwner,      // owned by someone other than the administrators or the system
    WritableByOthers,  // someone other than the administrators or the system may change it
    Unreadable,        // its security could not be read
};

// The text of a Trust value, for the records.
const char* describe(Trust trust) noexcept;

// Whether a security descriptor (SECURITY_DESCRIPTOR, self-relative or absolute) leaves the object
// to the administrators and the system: its owner is one of them and no allowing entry that applies
// to the object itself gives anyone else a right to change it. A missing (null) DACL allows everyone
// everything. Never throws.
Trust judgeSecurity(const void* securityDescriptor) noexcept;

// Opens the folder without following a link and judges it by its security as read on that handle
// (judgeSecurity), after checking on handles, from the drive's root down, that no folder on its path
// is a reparse point. Never throws.
Trust checkFolder(const std::string& path) noexcept;

// Whether any component of `path`, from the drive's root down to the path itself, is a reparse
// point, each checked on a handle opened without following it. A component that cannot be opened
// throws MrxError<SysError>.
bool hasReparsePointOnPath(const std::string& path);

// Whether the elevated process may delete `path` by its path although `base` (the user's LocalLow
// folder, say) and what lies below it may be written by others: no component from `base` itself down
// to `path` is a reparse point, each checked on a handle opened without following it, as
// hasReparsePointOnPath checks. A `path` outside `base` is checked from its drive's root. A component
// that is missing, and so everything below it, counts as no link: there is nothing there to delete.
// When one is a link, or cannot be opened or read, a WARNING names it and the answer is false: delete
// nothing there. Every delete by path through such a folder asks this first. Never throws.
bool mayDeleteBelow(const std::string& base, const std::string& path) noexcept;

// Who besides the administrators and the system may read what a folder holds.
enum class Readers {
    AdministratorsOnly,  // the staging folder: nobody else needs its copies
    AlsoUsers,           // the maker's folder: the installed runtime reads its settings file there as the
                         // user, and the desktop user's shell opens the shortcut made in it
};

// Creates `path` (its parent must exist) owned by the administrators, with a protected DACL: full
// control for the administrators and for the system and, with Readers::AlsoUsers, read and execute for
// the users, each inherited by what it will hold. Nobody else may change it. False when something is
// there already (which this leaves alone); any other failure throws MrxError<SysError>.
bool createFolder(const std::string& path, Readers readers = Readers::AdministratorsOnly);

// The folder `path` for the elevated process. When missing it is created as createFolder does (users
// may read it), and is
// then Trusted unless a link lies on its path: a folder this call made carries the DACL it was made
// with. A folder that was there already is judged (checkFolder). Anything but Trusted means: trust
// nothing in it and delete nothing through it. Never throws.
Trust ensureFolder(const std::string& path) noexcept;

// 32 hexadecimal characters from the system's random source, for names nobody can predict. Throws
// MrxError<SysError> when the source fails.
std::string randomName();

}  // namespace protectedfolder
