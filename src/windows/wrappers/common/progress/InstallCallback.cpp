#include "InstallCallback.h"

#include <exception>
#include <utility>
#include <vector>

#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace {

// Split at every single blank, so that two blanks in a row give an empty piece, as the action-start
// text's layout expects.
std::vector<std::string> piecesOf(const std::string& text) {
    // The result always has at least one piece; an empty text gives a single empty one.
    std::vector<std::string> pieces;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type blank = text.find(' ', begin);
        pieces.push_back(text.substr(begin, blank == std::string::npos ? std::string::npos : blank - begin));
        if (blank == std::string::npos) return pieces;
        begin = blank + 1;
    }
}

}  // namespace

InstallCallback::InstallCallback(std::string mailboxName) : mailboxName_(std::move(mailboxName)) {}

std::int32_t InstallCallback::operationOf(const std::string& actionStartText) {
    static const std::pair<const char*, std::int32_t> actions[] = {
        {"CostInitialize.", 1}, {"InstallInitialize.", 2}, {"CreateFolders.", 3}};
    const std::vector<std::string> pieces = piecesOf(actionStartText);
    // Guards the access to pieces[2]. "Action 12:34:56: CostInitialize. ..." has the name as its
    // third piece, with the full stop that the table entries also carry.
    if (pieces.size() < 3) return 0;
    for (const auto& action : actions) {
        if (pieces[2] == action.first) return action.second;
    }
    return 0;
}

void InstallCallback::message(std::uint32_t kind, std::uint32_t, const std::string& text) {
    if (kind != kActionStart) return;
    runLogged(MRX_SITE, [&] {
        const std::int32_t operation = operationOf(text);
        if (operation == 0) return;
        progress::ClientOperation(mailboxName_.c_str()).write({operation, 1});
        LOG_INFO("Operation " << operation << " reported");
    });
}
