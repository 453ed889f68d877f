/*
 * Gathers the installer's options from several sources, validates them and keeps them in three
 * sets that share one validator and key mapper. LoadConfigSettings drives the flow: it splits the
 * command line, reads it once to learn silence and the INSTALLCFG path, then fills the working set
 * from the runtime file, the install configuration file and the command line again. The backup set
 * receives the runtime file alone, and the export set receives the same sources without the
 * defaults. Exporting and restoring later compare those two sets to decide whether the runtime
 * file is written, deleted or left alone, so loading has to come first.
 */
#include "InstallConfigData.h"

#include "address/AddressForLog.h"

#include <shellapi.h>

#include "FileTrust.h"
#include "WindowsSettingsPlatform.h"
#include "text/MessageBoxRequest.h"
#include "text/Resource.h"
#include "errors/SysError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "resources/StringIds.h"
#include "settings/SettingsCodes.h"
#include "tstrings/tstrings.h"

using settings::OptionInfo;
using settings::SettingsConfig;

namespace {

// One NAME=value per line, loaded into the working set only. The export and backup sets stay
// without these, so CMDLINE and the runtime file carry just what a source really gave.
constexpr const char* kDefaults =
    "INSTALL_SILENT=Disable\nSTATIC=Disable\nAUTO_UPDATE=Enable\nWEB_ANALYTICS=Enable\nEULA="
    "Disable\nSPONSORS="
    "Enable\nOEMUPDATE=Disable\n";
// Counts the leading rows of the option table that get a key mapping. The table must hold at least
// this many rows, and a row that needs a mapping must stay among them when the table is reordered.
constexpr std::size_t kKeyOptionRows = 42;
constexpr std::size_t kMaxMessageLength = 1023;

// Turns a status code into settings::Exception. Construction and the value getters use it; the
// import and export methods pass codes back to their caller instead.
void check(std::int32_t code) {
    if (code != settings::kSuccess) throw settings::Exception(code);
}

// The Windows Installer reads "" inside a quoted property value as one quote, so a value cannot end the
// quoting early and add properties of its own.
std::string doubleQuotes(const std::string& text) { return tstrings::replaceAll(text, "\"", "\"\""); }

// Falls back to the UTF-8 text when the conversion throws, so a name that has no ANSI form can
// still be reported or tried as a path.
std::string ansiOrAsIs(const std::string& utf8) {
    try {
        return tstrings::utf8ToAnsi(utf8);
    } catch (...) {
        return utf8;
    }
}

// Replaces the first "%s" with `first` and the second with `second`; other text stays as it is.
std::string fillIn(const std::string& pattern, const std::string& first, const std::string& second) {
    std::string result;
    std::size_t from = 0;
    int filled = 0;
    for (;;) {
        const std::size_t at = pattern.find("%s", from);
        // A third "%s" ends the loop too, and is copied with the rest of the pattern after it.
        if (at == std::string::npos || filled == 2) break;
        result += pattern.substr(from, at - from);
        result += filled == 0 ? first : second;
        ++filled;
        from = at + 2;
    }
    return result + pattern.substr(from);
}

// Ties a settings code to its string resource. A row with `box` false is only logged, even when
// the run is not silent.
struct Message {
    std::int32_t code;
    unsigned stringId;
    bool box;
};

// Returns null for a code without a row, kSuccess among them. The table is static, so the returned
// pointer stays valid.
const Message* findMessage(std::int32_t code) {
    static const Message kMessages[] = {
        {settings::kInternalError, IDS_ERROR_INTERNAL, true},
        {settings::kNullArgument, IDS_ERROR_INVALID_PARAMETER, false},
        {settings::kCannotOpen, IDS_ERROR_CONFIG_OPEN, true},
        {settings::kInvalidPermissions, IDS_ERROR_CONFIG_PERMISSIONS, true},
        {settings::kShortWrite, IDS_ERROR_CONFIG_WRITE, true},
        {settings::kReadError, IDS_ERROR_CONFIG_READ, true},
        {settings::kRenameError, IDS_ERROR_RENAME_MESSAGE, false},
        {settings::kRemoveError, IDS_ERROR_REMOVE_MESSAGE, false},
        {settings::kPathTooLong, IDS_ERROR_CONFIG_PATH_TOO_LONG, true},
        {settings::kInvalidPath, IDS_ERROR_CONFIG_PATH_INVALID, true},
        {settings::kPathNotPlainText, IDS_ERROR_CONFIG_PATH_NOT_PLAIN_TEXT, true},
        {settings::kMalformedLine, IDS_ERROR_CONFIG_MALFORMED, true},
        {settings::kNotPlainText, IDS_ERROR_CONFIG_NOT_PLAIN_TEXT, true},
        {settings::kFileTooLong, IDS_ERROR_CONFIG_TOO_LONG, true},
        {settings::kSwitchErrors, IDS_ERROR_SWITCHES, true},
    };
    for (const Message& message : kMessages) {
        if (message.code == code) return &message;
    }
    return nullptr;
}

// Stands in when the constructor is given an empty MessageShower.
void showMessageBox(const std::string& caption, const std::string& text) {
    MessageBoxRequest().setCaption(caption).setText(text).setButtons(MB_OK).setIcon(MB_ICONERROR).show();
}

}  // namespace

// The validator and key mapper shared by the three sets.
struct InstallConfigData::Rules {
    const settings_api::Table& api = settings::api();
    // Both start as null so that the constructor's catch block has a defined value to hand over
    // when build fails before creating them.
    settings_api::Validator validator = nullptr;
    settings_api::KeyMapper mapper = nullptr;

    // The two builders are needed only while building and are released on both paths. On failure
    // the validator and mapper are released here as well, because the destructor does not run for
    // an object whose constructor throws.
    Rules() {
        settings_api::ValidatorBuilder builder = api.createValidatorBuilder();
        settings_api::KeyMapperBuilder mappers = api.createKeyMapperBuilder();
        try {
            if (!builder || !mappers) throw settings::Exception(settings::kInternalError);
            build(builder, mappers);
        } catch (...) {
            api.destroyValidatorBuilder(builder);
            api.destroyKeyMapperBuilder(mappers);
            api.destroyValidator(validator);
            api.destroyKeyMapper(mapper);
            throw;
        }
        api.destroyValidatorBuilder(builder);
        api.destroyKeyMapperBuilder(mappers);
    }
    // The sets were created with these two handles. In InstallConfigData `rules_` is declared
    // before the sets, so it is destroyed after them; keep that order.
    ~Rules() {
        api.destroyValidator(validator);
        api.destroyKeyMapper(mapper);
    }
    // A copy would destroy the same two handles a second time.
    Rules(const Rules&) = delete;
    Rules& operator=(const Rules&) = delete;

    // Registers a rule for each accepted key, then builds the validator and the mapper. Any
    // failing call throws through check, and the constructor cleans up.
    void build(settings_api::ValidatorBuilder builder, settings_api::KeyMapperBuilder mappers) {
        const std::uint32_t exact = settings_api::kFixedCaseSensitive;
        // Words and digits lead to the same number, which lets IsOptionEnabled compare with 0
        // whichever spelling was used. The count of 4 passed below must match this array.
        const settings_api::FixedValue enableValues[] = {
            {"Enable", 1, exact}, {"Disable", 0, exact}, {"1", 1, exact}, {"0", 0, exact}};
        // Letters are other spellings of the levels: "L" is 1, "M" is 2, "H" is 3 and "VH" is 4.
        // The count passed with the array has to follow its length.
        const settings_api::FixedValue levelValues[] = {{"1", 1, exact}, {"2", 2, exact}, {"3", 3, exact},
                                                        {"4", 4, exact}, {"L", 1, exact}, {"M", 2, exact},
                                                        {"H", 3, exact}, {"VH", 4, exact}};
        const auto& table = settings::optionTable();
        for (std::size_t index = 0; index < table.size(); ++index) {
            const std::string& name = table[index].name;
            if (settings::isEnableTypeOption(name))
                check(api.addFixedValues(builder, name.c_str(), enableValues, 4));
        }
        for (const char* name : {"COUNTRYOVERRIDE", "/installurl", "/installmethod", "SPONSORPREF",
                                 "ADDLOCAL", "REBOOT", "MSI_CMDLINE", "CMDLINE", "ProductCode"}) {
            check(api.addStringKey(builder, name));
        }
        for (const char* name :
             {"INSTALLDIR", "INSTALLCFG", "/INSTALLDIRPUBQVM", "USAGETRACKER_CFG", "DEPLOYMENT_RULE_SET"}) {
            check(api.addDirnameKey(builder, name, false));
        }
        check(api.addIntKey(builder, "/lang"));
        check(api.addIntKey(builder, "TEST_CONFIG_FILE_ERRORS"));
        check(api.addFixedValues(builder, "WEB_QUILL_SECURITY_LEVEL", levelValues, 8));
        // With unlisted keys disallowed, a new option needs a rule above unless isEnableTypeOption
        // already covers it. This has to be set before the validator is built.
        check(api.setAllowUnlistedKeys(builder, false));
        check(api.buildValidator(builder, &validator));
        // Each of these rows is mapped to its own name.
        for (std::size_t index = 0; index < kKeyOptionRows; ++index) {
            check(api.addKeyMapping(mappers, table[index].name.c_str(), table[index].name.c_str(), false));
        }
        check(api.buildKeyMapper(mappers, &mapper));
    }
};

// Members are initialized in declaration order, so `rules_` exists before the sets take its
// validator and mapper. An empty `shower` is replaced by the message box. A failure in the rules
// or in the defaults throws, and no object results.
InstallConfigData::InstallConfigData(HMODULE module, MessageShower shower)
    : module_(module),
      shower_(shower ? std::move(shower) : MessageShower(showMessageBox)),
      rules_(std::make_unique<Rules>()),
      working_(std::make_unique<SettingsConfig>(rules_->validator, rules_->mapper)),
      export_(std::make_unique<SettingsConfig>(rules_->validator, rules_->mapper)),
      backup_(std::make_unique<SettingsConfig>(rules_->validator, rules_->mapper)) {
    InitConfig();
}

InstallConfigData::~InstallConfigData() = default;

void InstallConfigData::InitConfig() {
    check(working_->loadText(kDefaults));
    defaultsLoaded_ = true;
}

// Tries text first and then a flag, so that a bare switch such as "/s", which has no text value,
// still counts as present.
bool InstallConfigData::IsPresent(const SettingsConfig& set, const std::string& name) {
    std::string text;
    bool flag = false;
    return set.getString(name, text) == 0 || set.getBool(name, flag) == 0;
}

bool InstallConfigData::IsSwitchSet(const std::string& name) const { return IsPresent(*working_, name); }

bool InstallConfigData::IsOptionSet(const std::string& name) const { return IsPresent(*working_, name); }

std::int32_t InstallConfigData::GetOptionInt(const std::string& name) const {
    std::int32_t value = 0;
    check(working_->getInt(name, value));
    return value;
}

// The presence test comes first because GetOptionInt throws for an absent option.
// INSTALL_SILENT=Disable is present but reads as 0, so the answer is false.
bool InstallConfigData::IsOptionEnabled(const std::string& name) const {
    return IsOptionSet(name) && GetOptionInt(name) != 0;
}

std::string InstallConfigData::GetOptionText(const std::string& name) const {
    std::string value;
    check(working_->getString(name, value));
    return value;
}

// Unlike ansiOrAsIs, this lets a failed conversion reach the caller as an exception.
std::string InstallConfigData::GetOptionAnsi(const std::string& name) const {
    return tstrings::utf8ToAnsi(GetOptionText(name));
}

std::string InstallConfigData::GetAddLocalOrDefault(const std::string& defaultText) const {
    return IsOptionSet("ADDLOCAL") ? GetOptionAnsi("ADDLOCAL") : defaultText;
}

// Without ADDLOCAL the text is "ALL" and the answer is true. "ALL" must be the whole text, while
// the feature name may stand anywhere in a list; both comparisons are case-sensitive.
bool InstallConfigData::IsPublicFeatureSelected() const {
    const std::string features = GetAddLocalOrDefault("ALL");
    return features == "ALL" || features.find("PublicqvmFeature") != std::string::npos;
}

bool InstallConfigData::IsSilent() const {
    return IsSwitchSet("/s") || IsSwitchSet("-download") || IsOptionEnabled("INSTALL_SILENT");
}

std::string InstallConfigData::SettingsCodeMessage(std::int32_t code, const std::string& text,
                                                   const SettingsConfig* loaded) const {
    const Message* message = findMessage(code);
    if (!message) return std::string();
    std::string pattern;
    runLogged<std::exception>(MRX_SITE, [&] {
        pattern =
            tstrings::toAnsi(StringResource(message->stringId, StringResource::language(), module_).utf16());
    });
    // This literal stays in the message when the code is not kMalformedLine, no set was passed or
    // the set recorded no error line.
    std::string line = "<line number>";
    if (code == settings::kMalformedLine && loaded) {
        const std::vector<std::int32_t> lines = loaded->errorLines();
        // Error lines count from 0 and people count from 1, so a stored 4 is shown as "5".
        // Widening first keeps the addition from overflowing.
        if (!lines.empty()) line = std::to_string(static_cast<std::int64_t>(lines.front()) + 1);
    }
    std::string result = fillIn(pattern, ansiOrAsIs(text), line);
    if (result.size() > kMaxMessageLength) result.resize(kMaxMessageLength);
    return result;
}

// The result tells whether the code is known, not whether a box appeared. A code without a row is
// logged by number and gives false.
bool InstallConfigData::ReportSettingsCode(std::int32_t code, const std::string& text, bool silent,
                                           const SettingsConfig* loaded) const {
    if (code == settings::kSuccess) return true;
    const Message* message = findMessage(code);
    if (!message) {
        LOG_ERROR("Unknown Error code " << code);
        return false;
    }
    const std::string body = SettingsCodeMessage(code, text, loaded);
    // Logged before the box opens, so the record does not wait for the user to answer.
    logit(body);
    if (message->box && !silent) {
        std::string caption;
        runLogged<std::exception>(MRX_SITE, [&] {
            caption = tstrings::toAnsi(
                StringResource(IDS_CONFIG_ERROR_CAPTION, StringResource::language(), module_).utf16());
        });
        shower_(caption, body);
    }
    return true;
}

// Goes through all arguments even after a failure, so one message can list every rejected one. It
// runs on the working set twice and on the export set once, each time from the same `arguments_`.
std::int32_t InstallConfigData::ImportArgsConfigSettings(SettingsConfig& set, bool silent) {
    LOG_INFO("...Importing command line arguments");
    // Switches such as "/s" come without a value, so this must precede the loads below.
    set.setAllowKeysWithoutValue(true);
    std::int32_t result = settings::kSuccess;
    std::string errors;
    std::string msiArguments;
    // Rejected arguments are joined as "x";"y"; and become the text of the single kSwitchErrors
    // message.
    const auto fail = [&](const std::string& argument) { errors += "\"" + argument + "\";"; };
    // Index 0 is the program path.
    for (std::size_t index = 1; index < arguments_.size(); ++index) {
        const std::string& argument = arguments_[index];
        if (argument.empty()) continue;
        const OptionInfo* row = settings::findOption(argument);
        if (!row) {
            LOG_ERROR("arg " << argument << " is not supported");
            result = settings::kMalformedLine;
            fail(argument);
            continue;
        }
        // "/l" takes the following argument as its value. With setup.exe, /l, C:\a.log, /s the
        // path is read at index 2 and the loop goes on at 3. Neither part enters the set or
        // MSI_CMDLINE; as the last argument "/l" is an error.
        if (row->msiArgument && row->name == "/l") {
            if (index + 1 < arguments_.size()) {
                msiLogPath_ = arguments_[++index];
            } else {
                LOG_ERROR("arg " << argument << " is incorrect");
                result = settings::kMalformedLine;
                fail(argument);
            }
            continue;
        }
        // Collected as typed, each followed by a space, and also loaded below as an option of its
        // own.
        if (row->msiArgument) msiArguments += argument + " ";
        // For a prefix-matched row only the row's name is loaded, as a key without value;
        // otherwise the argument goes in as typed.
        const std::int32_t code = set.loadText(row->prefixMatch ? row->name : argument);
        // A load that succeeds is not enough: the key must also be found under the row's name,
        // otherwise the argument counts as malformed.
        if (code != 0 || !IsPresent(set, row->name)) {
            // The returned code is that of the last failure, whereas the message always uses
            // kSwitchErrors.
            result = code != 0 ? code : settings::kMalformedLine;
            LOG_ERROR("Loading arg " << argument << " failed with " << result);
            fail(argument);
        }
    }
    if (!msiArguments.empty()) {
        LOG_INFO("...adding MSICMDLINE to settingsConfig");
        set.loadText("MSI_CMDLINE=" + msiArguments);
    }
    if (result != settings::kSuccess) {
        // The first pass comes with `silent` false, but the whole command line has been loaded by
        // now. A "/s" therefore suppresses the box even when it stands after the rejected
        // argument.
        ReportSettingsCode(settings::kSwitchErrors, errors, silent || IsSilent(), &set);
    }
    return result;
}

std::int32_t InstallConfigData::ImportRuntimeConfigSettings(SettingsConfig& set, bool silent) {
    LOG_INFO("...Importing runtime configuration file...");
    const std::string path = set.defaultPath();
    LOG_INFO("Runtime config file path is " << path);
    std::int32_t code = settings::kSuccess;
    // Standard users may be able to create the per-machine folder before the runtime is installed; an
    // elevated installer takes no options from a file that anyone but administrators could have written.
    if (settings::isProcessElevated() && !settings::isWritableOnlyByAdministrators(path)) {
        // The file is not opened in this case; the refusal goes through the same reporting as a
        // failed load.
        LOG_ERROR("Runtime configuration file " << path << " can be changed by non-administrators");
        code = settings::kInvalidPermissions;
    } else {
        code = set.loadFile(path);
    }
    // A missing file is normal before the first installation, so it counts as success and the set
    // keeps what it had.
    if (code == settings::kCannotOpen) {
        LOG_INFO("Runtime configuration file doesn't exist. It will be created later by settings_api.");
        return settings::kSuccess;
    }
    // The reporting result only decides about the extra log line; the failure code is returned
    // either way.
    if (code != settings::kSuccess && ReportSettingsCode(code, path, silent, &set)) {
        LOG_ERROR("Runtime configuration file import failed with " << code);
    }
    return code;
}

std::int32_t InstallConfigData::ImportInstallConfigSettings(SettingsConfig& set, const std::string& path,
                                                            bool silent) {
    LOG_INFO("...Importing Install Configuration file");
    const std::int32_t code = set.loadFile(path);
    // An empty path means that no file was given. A file that cannot be opened is an error here,
    // unlike the runtime file, because the user named it.
    if (code == settings::kNullArgument) {
        LOG_WARNING("Install Configuration file path is empty. Ignore it and continue installation.");
        return settings::kSuccess;
    }
    if (code != settings::kSuccess) {
        ReportSettingsCode(code, path, silent, &set);
        LOG_ERROR("Install Configuration file import failed with " << code);
    }
    return code;
}

// The order sets the precedence: runtime file, install configuration file, then the command line
// over both. `installConfigPath_` must be set beforehand or its file is skipped. The first failure
// ends the import, and values are checked only once all sources are in.
std::int32_t InstallConfigData::ImportAllSources(SettingsConfig& set, bool silent) {
    std::int32_t code = ImportRuntimeConfigSettings(set, silent);
    if (code != settings::kSuccess) return code;
    if (!installConfigPath_.empty()) {
        code = ImportInstallConfigSettings(set, installConfigPath_, silent);
        if (code != settings::kSuccess) return code;
    }
    code = ImportArgsConfigSettings(set, silent);
    if (code != settings::kSuccess) return code;
    return CheckParams(set, silent);
}

// Checks in table order and stops at the first failure, so at most one message is shown. Options
// that yield no text are passed over.
std::int32_t InstallConfigData::CheckParams(const SettingsConfig& set, bool silent) {
    for (const OptionInfo& row : settings::optionTable()) {
        std::string value;
        if (set.getString(row.name, value) != 0) continue;
        std::string text;
        const std::int32_t code = CheckParam(row, value, text);
        if (code != settings::kSuccess) {
            ReportSettingsCode(code, text, silent, &set);
            LOG_ERROR("CheckParams(" << row.name << ") failed with " << code);
            return code;
        }
    }
    return settings::kSuccess;
}

// On failure `text` receives what the message should name: the quoted option for kSwitchErrors,
// the file path for kReadError.
std::int32_t InstallConfigData::CheckParam(const OptionInfo& row, const std::string& value,
                                           std::string& text) const {
    if (row.enterpriseOnly && !IsInstallerEnterprise()) {
        LOG_ERROR("The param is not supported.");
        text = "\"" + row.name + "\";";
        return settings::kSwitchErrors;
    }
    if (row.readableFile) {
        LOG_TRACE("Checking if file is accessible for read...");
        // Opened only to see whether reading is possible and closed at once. OPEN_EXISTING creates
        // nothing, and sharing only reads makes the test fail while another process has the file
        // open for writing.
        const HANDLE file = CreateFileA(ansiOrAsIs(value).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            text = value;
            return settings::kReadError;
        }
        CloseHandle(file);
        if (row.plainTextFile) LOG_TRACE("Checking if file is a plain text...");
    }
    return settings::kSuccess;
}

// Follows the table's order, not the order of the command line. A forwarded option NAME with the
// value a"b becomes NAME="a""b" with a space in front.
std::string InstallConfigData::BuildCmdline(const SettingsConfig& set) {
    std::string text;
    for (const OptionInfo& row : settings::optionTable()) {
        if (!row.forwarded) continue;
        std::string value;
        if (set.getString(row.name, value) != 0) continue;
        text += " " + row.name + "=\"" + doubleQuotes(value) + "\"";
    }
    return text;
}

// Builds the whole listing first and logs it as one record. Text is tried before the flag, so a
// set switch without text prints as "/s = 1"; absent options are left out.
void InstallConfigData::Dump(const SettingsConfig& set, const std::string& title) const {
    std::string record = "|------" + title + "--------|\n\n";
    for (const OptionInfo& row : settings::optionTable()) {
        std::string value;
        bool flag = false;
        if (set.getString(row.name, value) == 0) {
            // Addresses ("/installurl" above all) are dumped without the credentials they may carry.
            if (value.find("://") != std::string::npos) value = address::withoutCredentials(value);
            record += row.name + " = " + value + "\n";
        } else if (set.getBool(row.name, flag) == 0) {
            record += row.name + " = " + std::to_string(flag ? 1 : 0) + "\n";
        }
    }
    record += "|-------------------------------------|";
    logit(record);
}

std::int32_t InstallConfigData::LoadConfigSettings(const std::wstring& commandLine) {
    // Hand-written: each failure maps to its own settings status.
    try {
        arguments_.clear();
        // CommandLineToArgvW answers an empty string with the path of the current executable, so
        // an empty command line is kept away from it and leaves `arguments_` empty.
        if (!commandLine.empty()) {
            int count = 0;
            LPWSTR* raw = CommandLineToArgvW(commandLine.c_str(), &count);
            if (!raw) {
                // Read before logging, since later system calls may overwrite the last error.
                const DWORD error = GetLastError();
                LOG_ERROR("CommandLineToArgvW failed with " << describeSystemError(error));
                return settings::kInternalError;
            }
            try {
                for (int index = 0; index < count; ++index)
                    arguments_.push_back(tstrings::toUtf8(raw[index]));
            } catch (...) {
                // The argument array is one block owned by this function. It is freed here too
                // because toUtf8 or push_back may throw midway.
                LocalFree(raw);
                throw;
            }
            LocalFree(raw);
        }

        LOG_INFO("-->Loading Important args...");
        // This first pass finds out about silence and INSTALLCFG, which the full import below
        // depends on.
        std::int32_t code = ImportArgsConfigSettings(*working_, false);
        if (code != settings::kSuccess) {
            LOG_ERROR("Error occurred while importing important args. Exiting installer.");
            return code;
        }
        Dump(*working_, "Important args config (TMP)");

        if (IsOptionSet("INSTALLCFG")) {
            installConfigPath_ = GetOptionText("INSTALLCFG");
            LOG_INFO("Path to the install configuration file is set to " << installConfigPath_);
        }

        LOG_INFO("-->Loading Config...");
        // IsSilent is evaluated before the call, from the defaults and the command line.
        // INSTALL_SILENT in one of the files therefore does not silence the messages about loading
        // those files.
        code = ImportAllSources(*working_, IsSilent());
        if (code != settings::kSuccess) {
            LOG_ERROR("Error occurred while importing configuration settings. Exiting installer.");
            return code;
        }

        LOG_INFO("-->Saving backup...");
        // Silent because the same file has just been loaded into the working set, where a failure
        // would have been reported. This set later tells what the file held before the
        // installation.
        code = ImportRuntimeConfigSettings(*backup_, true);
        if (code != settings::kSuccess) {
            LOG_ERROR("Error occurred while importing runtime file for backup.Exiting installer.");
            return code;
        }
        Dump(*backup_, "Config to backup");

        LOG_INFO("-->Loading export config...");
        // Repeats the import without the defaults, silently because the working set's pass has
        // already reported on these sources.
        code = ImportAllSources(*export_, true);
        if (code != settings::kSuccess) {
            LOG_ERROR(
                "Error occurred while importing configuration files without defaults. Exiting installer.");
            return code;
        }

        LOG_INFO("-->Adding CMDLINE to config...");
        // Must come before the removal below: an option that is forwarded but not exported would
        // otherwise be missing from CMDLINE.
        const std::string cmdline = BuildCmdline(*export_);
        if (!cmdline.empty()) working_->loadText("CMDLINE=" + cmdline);

        LOG_INFO("-->Normalizing Export...");
        // Leaves only the options meant for the runtime file, so the later comparison with the
        // backup set is not affected by installer-only ones.
        for (const OptionInfo& row : settings::optionTable()) {
            if (!row.exported) export_->removeKey(row.name);
        }
        Dump(*export_, "Config to export");
        Dump(*working_, "!!!!Working config!!!!");
        return settings::kSuccess;
    } catch (const settings::Exception& error) {
        LOG_ERROR("Loading the configuration settings failed with " << error.code());
        return error.code();
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
        return settings::kInternalError;
    } catch (...) {
        logUnknownException(MRX_HERE);
        return settings::kInternalError;
    }
}

// The result of the deletion is ignored, so a file that is already absent is no error.
void InstallConfigData::RemoveRuntimeFile() const {
    LOG_INFO("Removing runtime config file IF EXIST.");
    try {
        DeleteFileW(tstrings::toUtf16(working_->defaultPath()).c_str());
    } catch (...) {
        // A file that cannot be named cannot be there.
    }
}

// Writes one set to its default path. An empty set writes nothing and succeeds; the callers below
// handle that case themselves by deleting the file.
std::int32_t InstallConfigData::ExportConfigSettings(const SettingsConfig& set, bool silent) {
    LOG_INFO("...Exporting config settings");
    if (set.isEmpty()) {
        LOG_INFO("Config is empty: don't do export");
        return settings::kSuccess;
    }
    LOG_INFO("Writing to the runtime config file.");
    const std::string path = set.defaultPath();
    const std::int32_t code = set.save(path);
    if (code != settings::kSuccess) {
        ReportSettingsCode(code, path, silent, &set);
        LOG_ERROR("Fails on writing to the runtime config file.");
    }
    return code;
}

// Equal sets mean the file already holds the right options and is not touched. Otherwise the
// export set is written, or the file is deleted when no option is left to store.
std::int32_t InstallConfigData::ExportConfigSettings() {
    LOG_INFO("...Exporting config settings");
    if (backup_->isEqual(*export_)) {
        LOG_INFO("Nothing new to export to runtime.");
        return settings::kSuccess;
    }
    if (!export_->isEmpty()) return ExportConfigSettings(*export_, IsSilent());
    RemoveRuntimeFile();
    return settings::kSuccess;
}

// Mirrors the export: equal sets mean the export changed nothing, so there is nothing to undo.
// Otherwise the backup set is written back without a message box, or the file is deleted when the
// backup holds no options.
std::int32_t InstallConfigData::RestoreConfigSettings() {
    LOG_INFO("...Restoring config settings");
    if (backup_->isEqual(*export_)) return settings::kSuccess;
    if (!backup_->isEmpty()) return ExportConfigSettings(*backup_, true);
    RemoveRuntimeFile();
    return settings::kSuccess;
}
