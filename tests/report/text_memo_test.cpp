// A field's texts decoded once for each of its few values: each bytes read back as the code page
// decodes them, whichever came before, be they many or few, alike or differing in one byte only.
#include <gtest/gtest.h>

#include <string>

#include "platform/report/text_memo.h"

using report::TextMemo;

TEST(TextMemo, EachTextIsTheOneItsBytesDecodeTo) {
    const auto page = data::CodePage::Windows1252;
    const struct {
        const char* name;
        int values;
    } cases[] = {{"a few values, held", 5}, {"more values than places", 300}, {"given up on", 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextMemo memo;
        for (int i = 0; i < 30000; ++i) {
            // Accented letters of the code page, and values that differ in their last byte only.
            const std::string bytes = "Caf\xe9 " + std::to_string((i * 7) % c.values) + (i % 2 ? "a" : "b");
            ASSERT_EQ(memo.text(bytes, page), data::decodeText(bytes, page)) << i;
        }
    }
}
