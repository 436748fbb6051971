// The sx_ C interface over our engine. Work areas live for the process; the calls act on the one opened
// last, as the agents use them. No exception leaves this file: each call turns a refusal of the engine
// into its failure result.

#include "platform/xbase/sx_api/sx_api.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

namespace {

struct WorkArea {
    std::string alias;
    std::unique_ptr<xbase::Table> table;
};

struct Engine {
    int errorLevel = 1;
    std::vector<WorkArea> areas;  // the last is current
    std::string text;             // what the text getters hand out
};

Engine& engine() {
    static Engine e;
    return e;
}

// Standard error belongs to the program that loaded the engine (an agent run by a scheduler mails
// whatever appears there), so the engine's own account of a refused call is written only on request.
bool traceWanted() {
    static const bool wanted = [] {
        const char* trace = std::getenv("VKSX_TRACE");
        return trace != nullptr && *trace != '\0';
    }();
    return wanted;
}

void report(const std::string& message) {
    if (engine().errorLevel >= 1 && traceWanted()) {
        std::fprintf(stderr, "vksx: %s\n", message.c_str());
    }
}

xbase::Table* current() {
    auto& areas = engine().areas;
    if (areas.empty() || !areas.back().table) {
        report("no work area is open");
        return nullptr;
    }
    return areas.back().table.get();
}

// Runs `body` on the current table's field; a refusal of the engine gives `failed`.
template <typename Result, typename Body>
Result onField(const char* field, Result failed, Body body) {
    xbase::Table* table = current();
    if (table == nullptr || field == nullptr) {
        return failed;
    }
    try {
        const int index = table->requireField(field);
        if (table->eof()) {
            report(std::string("no current record for field ") + field);
            return failed;
        }
        return body(*table, index);
    } catch (const std::exception& e) {
        report(e.what());
        return failed;
    }
}

const char* keep(std::string text) {
    engine().text = std::move(text);
    return engine().text.c_str();
}

}  // namespace

extern "C" {

int32_t sx_ErrorLevel(int32_t level) {
    const int previous = engine().errorLevel;
    engine().errorLevel = level;
    return previous;
}

int32_t sx_Use(const char* path, const char* alias, int32_t openMode, int32_t layout) {
    if (path == nullptr || *path == '\0') {
        report("no table named");
        return 0;
    }
    if (layout < SX_SDENTX || layout > SX_SDENSX || openMode < SX_READWRITE || openMode > SX_EXCLUSIVE) {
        report(std::string("unsupported open of ") + path);
        return 0;
    }
    try {
        xbase::OpenOptions options;
        options.readOnly = openMode == SX_READONLY;
        options.exclusive = openMode == SX_EXCLUSIVE;
        auto table = xbase::Table::open(path, options);
        table->top();
        engine().areas.push_back({alias != nullptr ? alias : "", std::move(table)});
        return static_cast<int32_t>(engine().areas.size());
    } catch (const std::exception& e) {
        report(e.what());
        return 0;
    }
}

void sx_CloseAll(void) {
    auto& areas = engine().areas;
    while (!areas.empty()) {
        try {
            areas.back().table->close();
        } catch (const std::exception& e) {
            report(e.what());
        }
        areas.pop_back();
    }
}

const char* sx_GetDateString(const char* field) {
    return onField(field, keep(""), [](xbase::Table& t, int i) { return keep(t.getDate(i).dtoc(true)); });
}

int32_t sx_GetInteger(const char* field) {
    return onField(field, int32_t{0}, [](xbase::Table& t, int i) {
        const double n = std::trunc(t.getNumber(i));
        if (!(n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())) {
            return int32_t{0};
        }
        return static_cast<int32_t>(n);
    });
}

int32_t sx_GetLogical(const char* field) {
    return onField(field, int32_t{0}, [](xbase::Table& t, int i) { return t.getLogical(i) ? -1 : 0; });
}

const char* sx_GetString(const char* field) {
    return onField(field, keep(""), [](xbase::Table& t, int i) { return keep(t.getString(i)); });
}

int32_t sx_AppendBlank(void) {
    xbase::Table* table = current();
    if (table == nullptr) {
        return 0;
    }
    try {
        table->appendBlank();
        return 1;
    } catch (const std::exception& e) {
        report(e.what());
        return 0;
    }
}

int32_t sx_Replace(const char* field, int32_t kind, const void* data) {
    if (data == nullptr || (kind != SX_R4CHARACTER && kind != SX_R4DATE)) {
        report("unsupported replace");
        return 0;
    }
    const std::string text = static_cast<const char*>(data);
    return onField(field, int32_t{0}, [&](xbase::Table& t, int i) {
        const char type = t.fields()[static_cast<std::size_t>(i)].type;
        if (kind == SX_R4CHARACTER && type != 'C') {
            report(std::string("field ") + field + " is not a character field");
            return int32_t{0};
        }
        if (kind == SX_R4DATE && type != 'D') {
            report(std::string("field ") + field + " is not a date field");
            return int32_t{0};
        }
        t.putString(i, text);
        return int32_t{1};
    });
}

int32_t sx_PutVariant(const char* field, const sx_Variant* value) {
    if (value == nullptr || (value->kind == SX_VARIANT_TEXT && value->text == nullptr)) {
        report("no value given");
        return 0;
    }
    return onField(field, int32_t{0}, [&](xbase::Table& t, int i) {
        if (t.fields()[static_cast<std::size_t>(i)].type != 'N') {
            report(std::string("field ") + field + " is not a number field");
            return int32_t{0};
        }
        if (value->kind == SX_VARIANT_TEXT) {
            t.putString(i, value->text);
        } else {
            t.putNumber(i, value->number);
        }
        return int32_t{1};
    });
}

int32_t sx_Commit(void) {
    xbase::Table* table = current();
    if (table == nullptr) {
        return 0;
    }
    try {
        table->flush();
        return 1;
    } catch (const std::exception& e) {
        report(e.what());
        return 0;
    }
}

}  // extern "C"
