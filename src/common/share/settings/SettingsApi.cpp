/*
 * Exposes the settings library as a table of plain functions over opaque handles. Operations that
 * return a code refuse null required pointers first and then run their body in guarded, which
 * turns exceptions into numeric codes. Builder handles collect rules, the build operations turn
 * them into validator or mapper handles, and the load operations take those as optional arguments.
 * The installed platform pointer is the one piece of process-wide state here, and it has to be set
 * before an operation that reaches the operating system.
 */
#include "settings/SettingsApi.h"

#include <new>
#include <vector>

#include "settings/Context.h"
#include "settings/KeyMapper.h"
#include "settings/Platform.h"
#include "settings/SettingsCodes.h"
#include "settings/Validators.h"

namespace settings_impl {

// The objects behind the builder and product handles.
class ConfigValidatorHandle {
  public:
    // Shared ownership: validatorOf copies this pointer, so a holder of such a copy keeps the
    // validator alive after the handle is destroyed.
    std::shared_ptr<const ConfigValidator> validator;
};
class ConfigValidatorBuilderHandle {
  public:
    ConfigValidatorBuilder builder;
};
class KeyMapperHandle {
  public:
    std::shared_ptr<const KeyMapperChain> mapper;
};
class KeyMapperBuilderHandle {
  public:
    KeyMapperBuilder builder;
};

namespace {

// Not owned. The installed object has to outlive every operation that may call platform().
const IPlatform* installedPlatform = nullptr;

// Runs the body and reduces its outcome to a code. ExceptionCode<302>, for example, is caught as
// settings::Exception and gives 302, while std::bad_alloc or a ConfigValidator error that gets
// this far gives 200, because neither derives from settings::Exception. Output parameters are
// assigned inside the bodies, so one not yet assigned when an exception is thrown keeps the
// caller's old value.
template <class Body>
std::int32_t guarded(Body body) {
    try {
        body();
        return settings::kSuccess;
    } catch (const settings::Exception& error) {
        return error.code();
    } catch (...) {
        return settings::kInternalError;
    }
}

// Ends the recursion below: an exhausted argument list holds no null.
bool anyNull() { return false; }
// Tests the pointers from left to right and stops at the first null. The arguments may have
// different pointer types.
template <class First, class... Rest>
bool anyNull(First first, Rest... rest) {
    return first == nullptr || anyNull(rest...);
}

// A null handle means no validator was given and becomes an empty shared_ptr, not an error.
std::shared_ptr<const ConfigValidator> validatorOf(settings_api::Validator handle) {
    return handle ? handle->validator : nullptr;
}
std::shared_ptr<const KeyMapperChain> mapperOf(settings_api::KeyMapper handle) {
    return handle ? handle->mapper : nullptr;
}

using namespace settings_api;

// There is no code to return here, so any failure during construction shows up as a null handle.
settings_api::Context createContext() {
    try {
        return new Context();
    } catch (...) {
        return nullptr;
    }
}

void destroyContext(settings_api::Context context) { delete context; }

// Only the output pointer is required. A null context is accepted and gives a null path together
// with the success code.
std::int32_t getDefaultPath(settings_api::Context context, const char** path) {
    if (anyNull(path)) return settings::kNullArgument;
    return guarded([&] { *path = context ? context->defaultPath().c_str() : nullptr; });
}

std::int32_t loadFile(settings_api::Context context, const char* path, Validator validator, KeyMapper mapper,
                      bool stopOnFirstError, bool allowKeysWithoutValue) {
    // The validator and mapper are left out of this test because both are optional; validatorOf
    // and mapperOf deal with their nulls.
    if (anyNull(context, path)) return settings::kNullArgument;
    return guarded([&] {
        context->loadFile(path, validatorOf(validator), mapperOf(mapper), stopOnFirstError,
                          allowKeysWithoutValue);
    });
}

std::int32_t loadText(settings_api::Context context, const char* text, Validator validator, KeyMapper mapper,
                      bool stopOnFirstError, bool allowKeysWithoutValue) {
    if (anyNull(context, text)) return settings::kNullArgument;
    return guarded([&] {
        context->loadText(text, validatorOf(validator), mapperOf(mapper), stopOnFirstError,
                          allowKeysWithoutValue);
    });
}

std::int32_t merge(settings_api::Context destination, settings_api::Context source) {
    if (anyNull(destination, source)) return settings::kNullArgument;
    return guarded([&] { destination->mergeFrom(*source); });
}

std::int32_t getErrorLines(settings_api::Context context, const std::int32_t** lines, std::int32_t* count) {
    if (anyNull(context, lines, count)) return settings::kNullArgument;
    // Having no recorded lines is a success with a null pointer and a count of 0, so callers
    // should go by the count. The numbers are not copied for the caller, who must not free them.
    return guarded([&] {
        const auto& recorded = context->errorLines();
        *lines = recorded.empty() ? nullptr : recorded.data();
        *count = static_cast<std::int32_t>(recorded.size());
    });
}

std::int32_t saveFile(settings_api::Context context, const char* path) {
    if (anyNull(context, path)) return settings::kNullArgument;
    return guarded([&] { context->save(path); });
}

std::int32_t isEmpty(settings_api::Context context, bool* empty) {
    if (anyNull(context, empty)) return settings::kNullArgument;
    return guarded([&] { *empty = context->config().empty(); });
}

std::int32_t isEqual(settings_api::Context a, settings_api::Context b, bool* equal) {
    if (anyNull(a, b, equal)) return settings::kNullArgument;
    // A context equals itself without its entries being compared.
    return guarded([&] { *equal = a == b || Config::equal(a->config(), b->config()); });
}

std::int32_t forEachKey(settings_api::Context context, ForEachKeyCallback callback, void* user) {
    if (anyNull(context, callback)) return settings::kNullArgument;
    return guarded([&] {
        // The callback may change the context; iterate over a snapshot of the keys.
        const std::vector<std::string> keys = context->config().keys();
        // The count is fixed before the first call: three keys give (3, 0), (3, 1) and (3, 2) even
        // if the callback removes one, so a later call may name a key that is already gone. The
        // key text belongs to the snapshot and is valid only until forEachKey returns. An
        // exception from the callback ends the loop and becomes a code in guarded.
        const auto count = static_cast<std::int32_t>(keys.size());
        for (std::int32_t index = 0; index < count; ++index) {
            callback(context, count, index, keys[static_cast<std::size_t>(index)].c_str(), user);
        }
    });
}

// Hands out a pointer to the characters rather than a buffer of the caller's own, so the caller
// must not free it.
std::int32_t getString(settings_api::Context context, const char* key, const char** value) {
    if (anyNull(context, key, value)) return settings::kNullArgument;
    return guarded([&] { *value = context->config().string(key)->c_str(); });
}

std::int32_t getBool(settings_api::Context context, const char* key, bool* value) {
    if (anyNull(context, key, value)) return settings::kNullArgument;
    return guarded([&] { *value = context->config().boolean(key); });
}

std::int32_t getInt(settings_api::Context context, const char* key, std::int32_t* value) {
    if (anyNull(context, key, value)) return settings::kNullArgument;
    return guarded([&] { *value = context->config().integer(key); });
}

std::int32_t getDouble(settings_api::Context context, const char* key, double* value) {
    if (anyNull(context, key, value)) return settings::kNullArgument;
    return guarded([&] { *value = context->config().real(key); });
}

std::int32_t removeKey(settings_api::Context context, const char* key) {
    if (anyNull(context, key)) return settings::kNullArgument;
    return guarded([&] { context->removeKey(key); });
}

void destroyValidator(Validator validator) { delete validator; }

ValidatorBuilder createValidatorBuilder() { return new (std::nothrow) ConfigValidatorBuilderHandle(); }

void destroyValidatorBuilder(ValidatorBuilder builder) { delete builder; }

// The caller owns the new handle and releases it with destroyValidator. The builder stays usable
// and keeps its rules, so it can be extended and built again.
std::int32_t buildValidator(ValidatorBuilder builder, Validator* validator) {
    if (anyNull(builder, validator)) return settings::kNullArgument;
    return guarded([&] {
        // Held by unique_ptr until build() has succeeded, so an exception frees the half-made
        // handle and leaves *validator unassigned.
        auto handle = std::make_unique<ConfigValidatorHandle>();
        handle->validator = builder->builder.build();
        *validator = handle.release();
    });
}

// Common path of the four typed operations below, which rely on its null checks and on guarded. It
// has no entry in the table itself.
std::int32_t addTypeKey(ValidatorBuilder builder, const char* key, std::int32_t type) {
    if (anyNull(builder, key)) return settings::kNullArgument;
    return guarded([&] { builder->builder.addTypeKey(key, type); });
}
std::int32_t addStringKey(ValidatorBuilder builder, const char* key) {
    return addTypeKey(builder, key, kString);
}
std::int32_t addIntKey(ValidatorBuilder builder, const char* key) {
    return addTypeKey(builder, key, kInteger);
}
std::int32_t addBoolKey(ValidatorBuilder builder, const char* key) {
    return addTypeKey(builder, key, kBoolean);
}
std::int32_t addDoubleKey(ValidatorBuilder builder, const char* key) {
    return addTypeKey(builder, key, kDouble);
}

// Until this is called with true, a validator built from the builder rejects keys that have no
// rule.
std::int32_t setAllowUnlistedKeys(ValidatorBuilder builder, bool allow) {
    if (anyNull(builder)) return settings::kNullArgument;
    return guarded([&] { builder->builder.setAllowUnlistedKeys(allow); });
}

std::int32_t addFixedValues(ValidatorBuilder builder, const char* key, const settings_api::FixedValue* values,
                            std::int32_t count) {
    if (anyNull(builder, key)) return settings::kNullArgument;
    // A null array is accepted when the count is zero or less. The key is then still registered,
    // and if it had no fixed values before, its empty list matches no text.
    if (count > 0 && values == nullptr) return settings::kNullArgument;
    return guarded([&] {
        // The whole array is copied into owned strings before the builder is touched. With the
        // entries "on" and null, the call returns 300 and "on" is not added either. The caller may
        // free its array once the call returns.
        std::vector<settings_impl::FixedValue> list;
        for (std::int32_t i = 0; i < count; ++i) {
            if (values[i].text == nullptr) throw settings::ExceptionCode<300>();
            list.push_back({values[i].text, values[i].code, values[i].flags});
        }
        builder->builder.addFixedValues(key, list);
    });
}

std::int32_t addDirnameKey(ValidatorBuilder builder, const char* key, bool unchecked) {
    if (anyNull(builder, key)) return settings::kNullArgument;
    return guarded([&] { builder->builder.addDirnameKey(key, unchecked); });
}

void destroyKeyMapper(settings_api::KeyMapper mapper) { delete mapper; }

settings_api::KeyMapperBuilder createKeyMapperBuilder() {
    return new (std::nothrow) KeyMapperBuilderHandle();
}

void destroyKeyMapperBuilder(settings_api::KeyMapperBuilder builder) { delete builder; }

// Follows the same ownership pattern as buildValidator; the result is released with
// destroyKeyMapper.
std::int32_t buildKeyMapper(settings_api::KeyMapperBuilder builder, settings_api::KeyMapper* mapper) {
    if (anyNull(builder, mapper)) return settings::kNullArgument;
    return guarded([&] {
        auto handle = std::make_unique<KeyMapperHandle>();
        handle->mapper = builder->builder.build();
        *mapper = handle.release();
    });
}

std::int32_t addKeyMapping(settings_api::KeyMapperBuilder builder, const char* fromKey, const char* toKey,
                           bool caseSensitive) {
    if (anyNull(builder, fromKey, toKey)) return settings::kNullArgument;
    // The factory is created inside the guarded body so that a failed allocation also comes back
    // as a code.
    return guarded(
        [&] { builder->builder.add(std::make_unique<KeyMapperFactory>(fromKey, toKey, caseSensitive)); });
}

}  // namespace

// Passing null uninstalls the platform, after which platform() throws again.
void setPlatform(const IPlatform* platform) { installedPlatform = platform; }

const IPlatform& platform() {
    if (!installedPlatform) throw settings::ExceptionCode<200>();
    return *installedPlatform;
}

}  // namespace settings_impl

namespace settings_api {

// Entries are matched to Table's members by position alone. Many neighbours share a signature,
// such as addStringKey, addIntKey, addBoolKey and addDoubleKey, so swapping two of them would
// still compile and silently call the wrong operation. Keep this order in step with the struct.
void fillTable(Table& table) {
    using namespace settings_impl;
    table = Table{createContext,
                  destroyContext,
                  getDefaultPath,
                  loadFile,
                  loadText,
                  merge,
                  getErrorLines,
                  saveFile,
                  isEmpty,
                  isEqual,
                  forEachKey,
                  getString,
                  getBool,
                  getInt,
                  getDouble,
                  removeKey,
                  destroyValidator,
                  createValidatorBuilder,
                  destroyValidatorBuilder,
                  buildValidator,
                  addStringKey,
                  addIntKey,
                  addBoolKey,
                  addDoubleKey,
                  setAllowUnlistedKeys,
                  addFixedValues,
                  addDirnameKey,
                  destroyKeyMapper,
                  createKeyMapperBuilder,
                  destroyKeyMapperBuilder,
                  buildKeyMapper,
                  addKeyMapping};
}

}  // namespace settings_api
