// tovrin-inspect's static tables and text forms: the option names of the
// flash request's flag bits, and the escaping of JSON and terminal text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/flash_request.h"
#include "tools/common/request_flags.h"
#include "tools/common/text_forms.h"
#include "tools/tovrin-inspect/inspect.h"
#include "tools/tovrin-inspect/render.h"

namespace {

// Checks the tool's flag name table against a list written out here and against the bits the
// utility itself defines, then checks how raw bytes are escaped for JSON and for the terminal. The
// tests call the library functions directly and need no scratch folder or subprocess.
TEST(FlagNames, NameEveryBitOfTheRequestAsDocumented) {
    struct Documented {
        uint16_t bit;
        const char* option;
    };
    const Documented documented[] = {{0x0001, "/C"},   {0x0002, "/X"},    {0x0004, "/ME"}, {0x0008, "/ALL"},
                                     {0x0010, "/GBE"}, {0x0020, "/HOLE"}, {0x8000, "/QEL"}};
    // Fatal on purpose: the loop below indexes both arrays with one count and would run past the
    // shorter one.
    ASSERT_EQ(tool::kFlagNameCount, sizeof documented / sizeof documented[0]);
    for (size_t i = 0; i < tool::kFlagNameCount; ++i) {
        EXPECT_EQ(tool::kFlagNames[i].bit, documented[i].bit);
        EXPECT_STREQ(tool::kFlagNames[i].option, documented[i].option);
    }
    // the same bits as the utility sets, each named once
    std::set<uint16_t> utility;
    for (uint16_t i = 0; i < kFlashRequestFlagCount; ++i) utility.insert(kFlashRequestFlags[i].bit);
    std::set<uint16_t> named;
    for (size_t i = 0; i < tool::kFlagNameCount; ++i) named.insert(tool::kFlagNames[i].bit);
    // Comparing sets ignores the order of the utility's table, so only a missing or extra bit
    // fails.
    EXPECT_EQ(named, utility);
}

TEST(TextForms, JsonStringsAndPrintableText) {
    struct Case {
        std::string raw;
        const char* json;
        const char* printable;
    };
    // The row that starts with a zero byte gives its length of 3, since the literal alone would
    // end there and become an empty string.
    const Case cases[] = {
        {"TVR-B450 GAMING", "\"TVR-B450 GAMING\"", "TVR-B450 GAMING"},
        {"", "\"\"", ""},
        {"a\"b", "\"a\\\"b\"", "a\"b"},
        {"\\UTIL\\DOSROM", "\"\\\\UTIL\\\\DOSROM\"", "\\UTIL\\DOSROM"},
        {"\n\r\t", "\"\\n\\r\\t\"", "\\x0A\\x0D\\x09"},
        {std::string("\x00\x01\x1F", 3), "\"\\u0000\\u0001\\u001F\"", "\\x00\\x01\\x1F"},
        {"\x7F\x80\xE4\xFF", "\"\\u007F\\u0080\\u00E4\\u00FF\"", "\\x7F\\x80\\xE4\\xFF"},
        {"/", "\"/\"", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tool::JsonString(c.raw), c.json);
        // Printable leaves quotes and backslashes as they are.
        EXPECT_EQ(inspect::Printable(c.raw), c.printable);
    }
}

}  // namespace
