#pragma once
// A small read-only reader of the shared xBase tables with the calls of the second xBase library the
// program reads through for statistics: a context, tables opened read-only, an index tag to walk and
// seek in, stored field texts, and a relation that walks only the records satisfying an expression.
// Results follow that library: 0 on a record, r4eof at the end, r4noTag/r4error for refusals.
// It reads through our own engine, so the engine-wide Deleted setting applies as everywhere.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace c4 {

constexpr int r4success = 0;
constexpr int r4found = 0;
constexpr int r4after = 2;  // a seek found no equal key
constexpr int r4eof = 3;
constexpr int r4error = -1;

struct DATA4;
struct TAG4;
struct FIELD4;
struct RELATE4;

// A library context: owns every table opened in it (closed with it).
struct CODE4 {
    CODE4();
    ~CODE4();
    CODE4(const CODE4&) = delete;
    CODE4& operator=(const CODE4&) = delete;

    bool readOnly = false;
    std::string directory;  // where d4open looks; empty: the current directory
    std::string errorText;  // the last failure, for the caller's message
    std::vector<std::unique_ptr<DATA4>> tables;
};

std::unique_ptr<CODE4> code4initP();
// 1: later opens are read-only. Returns the previous setting.
int code4readOnly(CODE4* code, int on);

// Opens `name` (".dbf" added when it has none; found without regard to case); nullptr on failure with
// code->errorText set.
DATA4* d4open(CODE4* code, std::string_view name);
long d4recCountDo(DATA4* data);
TAG4* d4tag(DATA4* data, std::string_view name);  // nullptr when the table has no such tag
void d4tagSelect(DATA4* data, TAG4* tag);         // nullptr: record order
int d4top(DATA4* data);
int d4skip(DATA4* data, long count);
// Seeks `key` (as text; a numeric key is read as a number) in the selected tag: 0 on the first record
// with that key, r4after on the next greater one, r4eof when there is none, r4error without a tag.
int d4seek(DATA4* data, std::string_view key);
int d4go(DATA4* data, long recno);
long d4recNo(DATA4* data);
FIELD4* d4field(DATA4* data, std::string_view name);  // nullptr when the table has no such field
// The field's stored text on the current record, blanks included (dates CCYYMMDD); "" at the end.
std::string f4str(FIELD4* field);
long f4int(FIELD4* field);
std::string f4memoStr(FIELD4* field);
int d4close(DATA4* data);

RELATE4* relate4init(DATA4* data);
// Restricts the relation to the records for which `expression` holds; r4error when it is refused
// (the reason is in the context's errorText).
int relate4querySet(RELATE4* relation, std::string_view expression);
int relate4top(RELATE4* relation);
int relate4skip(RELATE4* relation, long count);
// Releases the relation; its tables stay open unless closeFiles is not 0.
int relate4free(RELATE4* relation, int closeFiles);

}  // namespace c4
