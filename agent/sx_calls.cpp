#include "agent/sx_calls.h"

#include <exception>

#include "platform/xbase/sx_api/sx_api.h"
#include "platform/xbase/table.h"

namespace agent {

void SxCalls::errorLevel(int level) {
    if (const auto fn = library_.function<sx_ErrorLevelFn>("sx_ErrorLevel")) {
        fn(level);
    }
}

void SxCalls::closeAll() {
    if (const auto fn = library_.function<sx_CloseAllFn>("sx_CloseAll")) {
        fn();
    }
}

bool SxCalls::use(const std::filesystem::path& table, const char* alias, int mode) {
    const auto fn = library_.function<sx_UseFn>("sx_Use");
    return fn != nullptr && fn(table.c_str(), alias, mode, SX_SDEFOX) != 0;
}

std::optional<std::string> SxCalls::getDateString(const char* field) {
    const auto fn = library_.function<sx_GetDateStringFn>("sx_GetDateString");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return std::string(fn(field));
}

std::optional<std::int32_t> SxCalls::getInteger(const char* field) {
    const auto fn = library_.function<sx_GetIntegerFn>("sx_GetInteger");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return fn(field);
}

std::optional<bool> SxCalls::getLogical(const char* field) {
    const auto fn = library_.function<sx_GetLogicalFn>("sx_GetLogical");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return fn(field) != 0;
}

std::optional<std::string> SxCalls::getString(const char* field) {
    const auto fn = library_.function<sx_GetStringFn>("sx_GetString");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return std::string(fn(field));
}

bool SxCalls::appendBlank() {
    const auto fn = library_.function<sx_AppendBlankFn>("sx_AppendBlank");
    return fn != nullptr && fn() != 0;
}

bool SxCalls::replaceText(const char* field, const std::string& text) {
    const auto fn = library_.function<sx_ReplaceFn>("sx_Replace");
    return fn != nullptr && fn(field, SX_R4CHARACTER, text.c_str()) != 0;
}

bool SxCalls::replaceDate(const char* field, const std::string& dateText) {
    const auto fn = library_.function<sx_ReplaceFn>("sx_Replace");
    return fn != nullptr && fn(field, SX_R4DATE, dateText.c_str()) != 0;
}

bool SxCalls::putNumber(const char* field, double number) {
    const auto fn = library_.function<sx_PutVariantFn>("sx_PutVariant");
    if (fn == nullptr) {
        return false;
    }
    const sx_Variant value{SX_VARIANT_NUMBER, number, nullptr};
    return fn(field, &value) != 0;
}

bool SxCalls::commit() {
    const auto fn = library_.function<sx_CommitFn>("sx_Commit");
    return fn != nullptr && fn() != 0;
}

bool SxCalls::available() {
    library_.symbol("sx_Use");
    return !library_.unavailable();
}

std::string SxCalls::whyNotOpened(const std::filesystem::path& table) {
    if (!available()) {
        return "the engine library '" + library_.path().string() +
               "' cannot be loaded: " + library_.loadError();
    }
    // The engine's own account goes to standard error only when traced: the same open, made here,
    // gives its reason.
    try {
        xbase::OpenOptions options;
        options.readOnly = true;
        xbase::Table::open(table.string(), options);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "the engine refused it";
}

}  // namespace agent
