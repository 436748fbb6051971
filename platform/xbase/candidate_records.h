#pragma once
// What an index set may offer a query: the records among which every record a condition selects
// lies, read from a tag's key range instead of the whole table. The table asks its index set for this
// when the set offers it; the query still tests each record with its whole condition, unless the keys
// alone decide it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace xbase {

struct Candidates {
    std::vector<uint32_t> records;  // in record order
    // Every candidate satisfies the whole condition (its deleted mark aside): the condition is one
    // comparison the tag's keys decide alone, so the records need not be read to test it.
    bool exact = false;
};

class CandidateRecords {
public:
    virtual ~CandidateRecords() = default;
    // The candidates when one of the set's keys can answer part of `condition`; nullopt when none can
    // (the query then reads the whole table).
    virtual std::optional<Candidates> candidateRecords(std::string_view condition) = 0;
};

}  // namespace xbase
