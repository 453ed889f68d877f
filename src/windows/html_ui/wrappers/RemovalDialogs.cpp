/*
 * Fills the pages of the runtime removal from their dialogs' records and turns page notifications
 * into results. On load, the script calls built by the functions in `page` are pushed before
 * ScreenDialog takes over. A link that stands for an action closes its dialog with kLinkAction,
 * while check box changes are written back into the entries.
 */
#include "RemovalDialogs.h"

#include "removal/RemovalPageScript.h"

namespace qscrub::ui {

namespace {

// The page's own links report their action through "a"; any other address opens in the browser.
bool isLinkAction(const std::string& name, const std::vector<std::string>& values, const char* action) {
    return name == "a" && values.size() == 1 && values[0] == action;
}

}  // namespace

void QuillScrubDialog::notify(const std::string& name, const std::vector<std::string>& values) {
    if (isLinkAction(name, values, "manageListLink")) {
        close(kLinkAction);
        return;
    }
    ScreenDialog::notify(name, values);
}

void QuillScrubVersionsDialog::onDocumentComplete() {
    for (const auto& call : page::versionsOnLoad(entries)) push(call);
    ScreenDialog::onDocumentComplete();
}

void QuillScrubVersionsDialog::notify(const std::string& name, const std::vector<std::string>& values) {
    // Updates `entries` at each click, so they are already current when the dialog closes. Unlike
    // the link actions, this notification still goes on to ScreenDialog.
    if (name == "checkbox_clicked" && values.size() == 1) page::applyCheckboxStates(entries, values[0]);
    ScreenDialog::notify(name, values);
}

void QuillScrubProgressDialog::onDocumentComplete() {
    // `finished` is read here, at page load, so the owner has to set it before showing the dialog
    // again.
    push(page::progressView(finished));
    ScreenDialog::onDocumentComplete();
}

void QuillScrubProgressDialog::notify(const std::string& name, const std::vector<std::string>& values) {
    if (isLinkAction(name, values, "viewListLink")) {
        close(kLinkAction);
        return;
    }
    ScreenDialog::notify(name, values);
}

void QuillScrubProgressDialog::setStatus(const std::string& displayName, int position, int total) {
    push(page::progressStatus(displayName, position, total));
}

void QuillScrubCompleteDialog::onDocumentComplete() {
    for (const auto& call : page::completeOnLoad(uninstalled, remaining)) push(call);
    ScreenDialog::onDocumentComplete();
}

void QuillScrubDRSDialog::onDocumentComplete() {
    for (const auto& call : page::ruleSetOnLoad(candidates)) push(call);
    ScreenDialog::onDocumentComplete();
}

}  // namespace qscrub::ui
