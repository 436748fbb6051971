// Feeds arbitrary text to the expression compiler and evaluates whatever compiles against a record:
// every outcome must be a value or an ExpressionError.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/error.h"
#include "platform/xbase/expression.h"
#include "platform/xbase/settings.h"

namespace {

std::vector<xbase::FieldDescriptor> fields() {
    std::vector<xbase::FieldDescriptor> f = {
        {"NAME", 'C', 10, 0, 1},    {"WS_NUM", 'N', 6, 0, 11}, {"PRICE", 'N', 10, 2, 17},
        {"REQDATE", 'D', 8, 0, 27}, {"FT", 'L', 1, 0, 35},     {"NOTE", 'M', 10, 0, 36},
    };
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<xbase::FieldDescriptor> kFields = fields();
    static const std::string kRecords[] = {
        " Ann Cole     150   1234.5619991231T          ",  // 46 bytes each, as the fields above
        "*          -99999-999999.9920000229F         1",
        "                                              ",
    };
    std::string_view text(reinterpret_cast<const char*>(data), size);
    xbase::setExact(size % 2);
    xbase::setCentury(size % 3 == 0);
    try {
        xbase::Expression e = xbase::Expression::compile(text, kFields);
        for (uint32_t i = 0; i < 3; ++i) {
            if (kRecords[i].size() != 46)
                __builtin_trap();
            xbase::RecordView view{{kRecords[i].data(), kRecords[i].size()}, i + 1};
            e.evaluate(view);
            if (e.type() == xbase::Type::Logical)
                e.isTrue(view);
        }
        (void)e.width();
    } catch (const xbase::ExpressionError&) {
    }
    return 0;
}
