#pragma once

// The script calls the removal screens make in their pages, and how they read the page's answers.
// Every text that comes from the machine (product names) reaches a page only through pageText, the one
// place where page texts are escaped; the HTML dialogs evaluate these calls as they are.

#include <string>
#include <vector>

#include "RemovalRecords.h"

namespace qscrub::page {

// `text` as the inside of a single-quoted script string: quotes, backslashes, markup characters,
// control characters and U+2028/U+2029 become escapes, so that no product name can end the string or the script.
std::string pageText(const std::string& text);

// The versions page on load: addListItem('<i>', '<name>') per entry, then, with at least one entry,
// updateListItems('<states>'); with one "1" or "0" per entry.
std::vector<std::string> versionsOnLoad(const std::vector<VersionEntry>& entries);
// The versions page's "checkbox_clicked" value: character i sets entry i ("1" selected), as far as
// both reach.
void applyCheckboxStates(std::vector<VersionEntry>& entries, const std::string& states);

// showProgressView(1) while removing, showProgressView(0) once finished.
std::string progressView(bool finished);
// setStatus('<name>','<position>','<total>').
std::string progressStatus(const std::string& displayName, int position, int total);

// addListItem('uninstalledList', '<name>'); per uninstalled record, then the same with 'remainingList'.
std::vector<std::string> completeOnLoad(const std::vector<InstalledRecord>& uninstalled,
                                        const std::vector<InstalledRecord>& remaining);
// addListItem('<name>'); per candidate.
std::vector<std::string> ruleSetOnLoad(const std::vector<InstalledRecord>& candidates);

}  // namespace qscrub::page
