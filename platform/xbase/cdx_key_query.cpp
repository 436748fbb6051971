// Which records a query can be narrowed to through a tag: the key range of one `<key> <op> <constant>`
// part of its condition. The range only has to hold every record the part selects; the query tests
// each candidate with the whole condition, so a looser range costs reads, never a wrong answer.

#include <algorithm>
#include <optional>
#include <string>

#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/cdx_key.h"
#include "platform/xbase/key_condition.h"

namespace xbase {
namespace {

struct KeyBounds {
    std::string low, high;  // empty: open
};

std::string rightTrimmed(const std::string& s) {
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::optional<KeyBounds> boundsOf(const KeyCondition& c, Type keyType, int keyLen) {
    std::string key;
    switch (keyType) {
        case Type::Character:
            // Compared as a prefix: "=" with Exact off selects every value that begins with the
            // constant, and trailing blanks never change the order of blank-padded keys.
            key = rightTrimmed(c.constant.asString()).substr(0, size_t(keyLen));
            if (key.empty())
                return std::nullopt;
            break;
        case Type::Numeric:
            key = cdx::encodeNumber(c.constant.asNumber());
            break;
        case Type::Date:
            key = cdx::encodeDate(c.constant.asDate().dayNumber());
            break;
        case Type::Logical:
            return std::nullopt;
    }
    using Op = KeyCondition::Op;
    switch (c.op) {
        case Op::Eq:
            return KeyBounds{key, key};
        case Op::Gt:
        case Op::Ge:
            return KeyBounds{key, {}};
        case Op::Lt:
        case Op::Le:
            return KeyBounds{{}, key};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Candidates> CdxIndexSet::candidateRecords(std::string_view condition) {
    std::vector<KeyCondition> parts = keyConditions(condition);
    if (parts.empty())
        return std::nullopt;
    // The condition is nothing but this one comparison (then `parts` holds only it).
    const bool whole = wholeKeyCondition(condition).has_value();
    // Of several parts a tag answers, the one that selects the fewest records narrows the most.
    std::optional<Candidates> best;
    const std::vector<TagSpec> specs = tagSpecs();
    for (const KeyCondition& part : parts) {
        for (const TagSpec& spec : specs) {
            // A FOR tag leaves records out and a unique tag keeps one record per key: neither can list
            // every record a range holds. A descending tag can: its keys lie in the file in the same
            // order as an ascending tag's, only walked the other way.
            if (!spec.forExpr.empty() || spec.unique || keyExpressionText(spec.key) != part.expression)
                continue;
            Expression key = table_.compile(spec.key);
            if (key.type() != part.constant.type())
                continue;
            const int keyLen = std::clamp(key.width(), 1, cdx::kMaxKeyLen);
            auto bounds = boundsOf(part, key.type(), keyLen);
            if (!bounds)
                continue;
            Candidates found{recordsWithKeysBetween(spec.name, bounds->low, bounds->high), false};
            // A number's or a date's key orders and compares as its value does, and the range holds the
            // equal keys: "=", ">=" and "<=" select exactly the range. Text keys are ranges by prefix
            // (Exact and trailing blanks), and "<" and ">" leave the equal keys in: those are tested.
            using Op = KeyCondition::Op;
            found.exact = whole && key.type() != Type::Character &&
                          (part.op == Op::Eq || part.op == Op::Ge || part.op == Op::Le);
            if (!best || found.records.size() < best->records.size())
                best = std::move(found);
            break;
        }
    }
    return best;
}

}  // namespace xbase
