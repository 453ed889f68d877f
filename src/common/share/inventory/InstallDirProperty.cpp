/*
 * Adds the install folder to a Windows Installer command line as a quoted property, making every
 * check before the text is changed.
 */
#include "InstallDirProperty.h"

std::string withoutOuterQuotes(const std::string& folder) {
    // The size test keeps a lone quote from counting as both ends.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
        return folder.substr(1, folder.size() - 2);
    }
    return folder;
}

InstallDirOutcome appendInstallDirProperty(const std::optional<std::string>& folder, std::string& commandLine,
                                           std::size_t capacity) {
    if (!folder) return InstallDirOutcome::NoFolder;
    const std::string bare = withoutOuterQuotes(*folder);
    if (bare.find('"') != std::string::npos) return InstallDirOutcome::InnerQuote;
    const std::string property = " INSTALLDIR=\"" + bare + "\" ";
    // Capacity 0 is tested first because `capacity - 1` would wrap around. The folder "C:\Q" needs
    // 19 characters.
    if (capacity == 0 || commandLine.size() + property.size() > capacity - 1)
        return InstallDirOutcome::DoesNotFit;
    commandLine += property;
    return InstallDirOutcome::Appended;
}
