#include "platform/c4/c4.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <cctype>
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/error.h"
#include "platform/xbase/number_text.h"
#include "platform/xbase/table.h"

namespace c4 {

struct FIELD4 {
    DATA4* data = nullptr;
    int index = -1;
};

struct TAG4 {
    std::string name;
};

struct RELATE4 {
    DATA4* data = nullptr;
};

struct DATA4 {
    CODE4* code = nullptr;
    std::unique_ptr<xbase::Table> table;
    std::vector<std::unique_ptr<FIELD4>> fields;
    std::vector<std::unique_ptr<TAG4>> tags;
    TAG4* selected = nullptr;
    std::unique_ptr<RELATE4> relation;

    int position() const { return table->eof() ? r4eof : r4success; }
    xbase::CdxIndexSet* index() const { return dynamic_cast<xbase::CdxIndexSet*>(table->indexSet()); }
};

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Runs an engine call; an engine error becomes r4error with its text kept in the context.
template <typename F>
int guarded(DATA4* data, F&& call) {
    if (!data)
        return r4error;
    try {
        return call();
    } catch (const std::exception& e) {
        data->code->errorText = e.what();
        return r4error;
    }
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

CODE4::CODE4() = default;
CODE4::~CODE4() = default;

std::unique_ptr<CODE4> code4initP() {
    xbase::CdxIndexSet::registerFactory();
    return std::make_unique<CODE4>();
}

int code4readOnly(CODE4* code, int on) {
    const int previous = code->readOnly ? 1 : 0;
    code->readOnly = on != 0;
    return previous;
}

DATA4* d4open(CODE4* code, std::string_view name) {
    std::filesystem::path path(std::string{name});
    if (!path.has_extension())
        path += ".dbf";
    if (!code->directory.empty())
        path = std::filesystem::path(code->directory) / path;
    try {
        auto data = std::make_unique<DATA4>();
        data->code = code;
        xbase::OpenOptions options;
        options.readOnly = code->readOnly;
        data->table = xbase::Table::open(path.string(), options);
        code->tables.push_back(std::move(data));
        return code->tables.back().get();
    } catch (const std::exception& e) {
        code->errorText = e.what();
        return nullptr;
    }
}

long d4recCountDo(DATA4* data) {
    return guarded(data, [&] { return static_cast<int>(data->table->physicalCount()); });
}

TAG4* d4tag(DATA4* data, std::string_view name) {
    if (!data || !data->index() || !data->index()->hasTag(name))
        return nullptr;
    for (const auto& tag : data->tags)
        if (sameName(tag->name, name))
            return tag.get();
    data->tags.push_back(std::make_unique<TAG4>(TAG4{std::string(name)}));
    return data->tags.back().get();
}

void d4tagSelect(DATA4* data, TAG4* tag) {
    guarded(data, [&] {
        if (auto* index = data->index())
            index->setOrder(tag ? tag->name : std::string());
        data->selected = tag;
        return r4success;
    });
}

int d4top(DATA4* data) {
    return guarded(data, [&] {
        data->table->top();
        return data->position();
    });
}

int d4skip(DATA4* data, long count) {
    return guarded(data, [&] {
        if (data->table->eof())
            return r4eof;
        data->table->skip(count);
        return data->position();
    });
}

int d4seek(DATA4* data, std::string_view key) {
    return guarded(data, [&] {
        auto* index = data->index();
        if (!index || !data->selected)
            return r4error;
        xbase::Value value = xbase::Value::string(key);
        for (const auto& spec : index->tagSpecs())
            if (sameName(spec.name, data->selected->name) &&
                data->table->compile(spec.key).type() == xbase::Type::Numeric)
                value = xbase::Value::number(xbase::parseNumber(key));
        if (const uint32_t recno = index->seek(value)) {
            data->table->goTo(recno);
            return r4success;
        }
        if (const uint32_t recno = index->seek(value, true)) {
            data->table->goTo(recno);
            return r4after;
        }
        data->table->bottom();
        if (!data->table->eof())
            data->table->skip(1);
        return r4eof;
    });
}

int d4go(DATA4* data, long recno) {
    return guarded(data, [&] {
        if (recno < 1)
            return r4error;
        data->table->goTo(static_cast<uint32_t>(recno));
        return data->position();
    });
}

long d4recNo(DATA4* data) {
    return data && !data->table->eof() ? static_cast<long>(data->table->recno()) : -1;
}

FIELD4* d4field(DATA4* data, std::string_view name) {
    if (!data)
        return nullptr;
    const int index = data->table->fieldIndex(name);
    if (index < 0)
        return nullptr;
    for (const auto& field : data->fields)
        if (field->index == index)
            return field.get();
    data->fields.push_back(std::make_unique<FIELD4>(FIELD4{data, index}));
    return data->fields.back().get();
}

std::string f4str(FIELD4* field) {
    if (!field || field->data->table->eof())
        return {};
    return std::string(field->data->table->raw(field->index));
}

long f4int(FIELD4* field) {
    return std::strtol(trimmed(f4str(field)).c_str(), nullptr, 10);
}

std::string f4memoStr(FIELD4* field) {
    if (!field || field->data->table->eof())
        return {};
    try {
        return field->data->table->getMemo(field->index);
    } catch (const std::exception& e) {
        field->data->code->errorText = e.what();
        return {};
    }
}

int d4close(DATA4* data) {
    if (!data)
        return r4error;
    auto& tables = data->code->tables;
    const auto it =
        std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.get() == data; });
    if (it == tables.end())
        return r4error;
    tables.erase(it);
    return r4success;
}

RELATE4* relate4init(DATA4* data) {
    if (!data)
        return nullptr;
    data->relation = std::make_unique<RELATE4>(RELATE4{data});
    return data->relation.get();
}

int relate4querySet(RELATE4* relation, std::string_view expression) {
    if (!relation)
        return r4error;
    return guarded(relation->data, [&] {
        auto& table = *relation->data->table;
        // Compiled first so that an expression that is not a condition is refused before it is used.
        const auto compiled = table.compile(expression);
        if (compiled.type() != xbase::Type::Logical) {
            relation->data->code->errorText = "The expression is not a condition: " + std::string(expression);
            return r4error;
        }
        table.setQuery(expression);
        return r4success;
    });
}

int relate4top(RELATE4* relation) {
    return relation ? d4top(relation->data) : r4error;
}

int relate4skip(RELATE4* relation, long count) {
    return relation ? d4skip(relation->data, count) : r4error;
}

int relate4free(RELATE4* relation, int closeFiles) {
    if (!relation)
        return r4error;
    DATA4* data = relation->data;
    guarded(data, [&] {
        data->table->clearQuery();
        return r4success;
    });
    data->relation.reset();
    if (closeFiles)
        d4close(data);
    return r4success;
}

}  // namespace c4
