#pragma once

// The script calls the removal screens make in their pages, and how they read the page's answers.
// Every text that comes from the machine (product names) reaches a page only as a literal made by the
// dialog framework's escaper (ui::quoteScriptText); the HTML dialogs evaluate these calls as they are.

#include <string>
#include <vector>

#include "RemovalRecords.h"

namespace qscrub::page {

// The versions page on load: addListItem('<i>', <name>) per entry, then, with at least one entry,
// updateListItems('<states>'); with one "1" or "0" per entry.
std::vector<std::string> versionsOnLoad(const std::vector<VersionEntry>& entries);
// The versions page's "checkbox_clicked" value: character i sets entry i ("1" selected), as far as
// both reach.
void applyCheckboxStates(std::vector<VersionEntry>& entries, const std::string& states);

// showProgressView(1) while removing, showProgressView(0) once finished.
std::string progressView(bool finished);
// setStatus(<name>,'<position>','<total>'); <name> is a quoted literal.
std::string progressStatus(const std::string& displayName, int position, int total);

// addListItem('uninstalledList', <name>); per uninstalled record, then the same with 'remainingList'.
std::vector<std::string> completeOnLoad(const std::vector<InstalledRecord>& uninstalled,
                                        const std::vector<InstalledRecord>& remaining);
// addListItem(<name>); per candidate.
std::vector<std::string> ruleSetOnLoad(const std::vector<InstalledRecord>& candidates);

}  // namespace qscrub::page
