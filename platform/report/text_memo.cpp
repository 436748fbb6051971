#include "platform/report/text_memo.h"

#include <functional>

namespace report {

QString TextMemo::text(std::string_view bytes, data::CodePage page) {
    if (givenUp_)
        return data::decodeText(bytes, page);
    // Most texts are found held after the first thousands of records, or the field is given up on.
    if (++asked_ == kTrial && found_ < kTrial / 2) {
        givenUp_ = true;
        held_.reset();
        return data::decodeText(bytes, page);
    }
    if (!held_)
        held_ = std::make_unique<std::array<Held, kPlaces>>();
    Held& place = (*held_)[std::hash<std::string_view>{}(bytes) & (kPlaces - 1)];
    if (place.used && place.bytes == bytes) {
        ++found_;
        return place.text;
    }
    place.bytes.assign(bytes);
    place.text = data::decodeText(bytes, page);
    place.used = true;
    return place.text;
}

}  // namespace report
