#pragma once

#include <cstdint>

// The settings library as its clients see it: opaque handles and 32 operations that answer with a
// numeric code (0 success, 200 internal failure, 300 a required pointer is null, 301 to 315 the
// settings errors). No exception leaves these operations. A handle is used by one thread at a time.
namespace settings_impl {
class Context;
class ConfigValidatorHandle;
class ConfigValidatorBuilderHandle;
class KeyMapperHandle;
class KeyMapperBuilderHandle;
}  // namespace settings_impl

namespace settings_api {

using Context = settings_impl::Context*;
using Validator = settings_impl::ConfigValidatorHandle*;
using ValidatorBuilder = settings_impl::ConfigValidatorBuilderHandle*;
using KeyMapper = settings_impl::KeyMapperHandle*;
using KeyMapperBuilder = settings_impl::KeyMapperBuilderHandle*;

// One entry of a fixed-value list. flags bit 0: compare case-sensitively; bit 1: store the entry's own
// text instead of the text read.
struct FixedValue {
    const char* text;
    std::int32_t code;
    std::uint32_t flags;
};
constexpr std::uint32_t kFixedCaseSensitive = 1;
constexpr std::uint32_t kFixedStoreEntryText = 2;

using ForEachKeyCallback = void (*)(Context context, std::int32_t keyCount, std::int32_t index,
                                    const char* key, void* user);

struct Table {
    Context (*createContext)();
    void (*destroyContext)(Context context);
    std::int32_t (*getDefaultPath)(Context context, const char** path);
    std::int32_t (*loadFile)(Context context, const char* path, Validator validator, KeyMapper mapper,
                             bool stopOnFirstError, bool allowKeysWithoutValue);
    std::int32_t (*loadText)(Context context, const char* text, Validator validator, KeyMapper mapper,
                             bool stopOnFirstError, bool allowKeysWithoutValue);
    std::int32_t (*merge)(Context destination, Context source);
    std::int32_t (*getErrorLines)(Context context, const std::int32_t** lines, std::int32_t* count);
    std::int32_t (*saveFile)(Context context, const char* path);
    std::int32_t (*isEmpty)(Context context, bool* empty);
    std::int32_t (*isEqual)(Context a, Context b, bool* equal);
    std::int32_t (*forEachKey)(Context context, ForEachKeyCallback callback, void* user);
    std::int32_t (*getString)(Context context, const char* key, const char** value);
    std::int32_t (*getBool)(Context context, const char* key, bool* value);
    std::int32_t (*getInt)(Context context, const char* key, std::int32_t* value);
    std::int32_t (*getDouble)(Context context, const char* key, double* value);
    std::int32_t (*removeKey)(Context context, const char* key);
    void (*destroyValidator)(Validator validator);
    ValidatorBuilder (*createValidatorBuilder)();
    void (*destroyValidatorBuilder)(ValidatorBuilder builder);
    std::int32_t (*buildValidator)(ValidatorBuilder builder, Validator* validator);
    std::int32_t (*addStringKey)(ValidatorBuilder builder, const char* key);
    std::int32_t (*addIntKey)(ValidatorBuilder builder, const char* key);
    std::int32_t (*addBoolKey)(ValidatorBuilder builder, const char* key);
    std::int32_t (*addDoubleKey)(ValidatorBuilder builder, const char* key);
    std::int32_t (*setAllowUnlistedKeys)(ValidatorBuilder builder, bool allow);
    std::int32_t (*addFixedValues)(ValidatorBuilder builder, const char* key, const FixedValue* values,
                                   std::int32_t count);
    std::int32_t (*addDirnameKey)(ValidatorBuilder builder, const char* key, bool unchecked);
    void (*destroyKeyMapper)(KeyMapper mapper);
    KeyMapperBuilder (*createKeyMapperBuilder)();
    void (*destroyKeyMapperBuilder)(KeyMapperBuilder builder);
    std::int32_t (*buildKeyMapper)(KeyMapperBuilder builder, KeyMapper* mapper);
    std::int32_t (*addKeyMapping)(KeyMapperBuilder builder, const char* fromKey, const char* toKey,
                                  bool caseSensitive);
};

// Fills all 32 entries. The operations reach the operating system through the platform installed with
// settings_impl::setPlatform (the Windows build's settings::api() installs the real one).
void fillTable(Table& table);

}  // namespace settings_api
