#pragma once
// The texts of one table field decoded once for each of the few values it takes (a technician, a
// priority, a status), so that a million records share their texts instead of each decoding and
// allocating its own. A field of many values (a requestor, a description) is given up on after some
// thousands of records and decoded record by record.

#include <QString>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/code_page.h"

namespace report {

class TextMemo {
public:
    // The text of `bytes` in `page` (one code page for each memo), as data::decodeText gives it.
    QString text(std::string_view bytes, data::CodePage page);

private:
    struct Held {
        std::string bytes;
        QString text;
        bool used = false;
    };
    static constexpr size_t kPlaces = 64;  // a power of two
    static constexpr size_t kTrial = 4096;

    std::unique_ptr<std::array<Held, kPlaces>> held_;  // made at the first text
    size_t asked_ = 0, found_ = 0;
    bool givenUp_ = false;
};

}  // namespace report
