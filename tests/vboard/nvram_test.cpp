// The NVRAM store's TOML file and GUID text form.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/utility_records.h"  // kRequestGuid
#include "vboard/nvram.h"

namespace vboard {
namespace {

const char* const kRequestFile =
    "[[variable]]\n"
    "name = \"QelZQUtility\"\n"
    "guid = \"BBD1FC96-035D-41E6-A79C-7C5F9DAC5108\"\n"
    "attributes = 7\n"
    "data = \"02000021180000000000\"\n";

TEST(Nvram, GuidTextAndMemoryOrder) {
    Guid g{};
    ASSERT_TRUE(ParseGuid(kRequestGuidText, g));
    const Guid expected = kRequestGuid;
    EXPECT_EQ(g, expected);
    EXPECT_EQ(FormatGuid(g), kRequestGuidText);
    EXPECT_TRUE(ParseGuid("{bbd1fc96-035d-41e6-a79c-7c5f9dac5108}", g));
    EXPECT_EQ(g, expected);
    EXPECT_FALSE(ParseGuid("BBD1FC96035D-41E6-A79C-7C5F9DAC5108", g));
    EXPECT_FALSE(ParseGuid("BBD1FC96-035D-41E6-A79C-7C5F9DAC510G", g));
}

TEST(Nvram, TheFileFormatRoundTripsExactly) {
    NvramStore store;
    std::string error;
    ASSERT_TRUE(store.LoadText(kRequestFile, error)) << error;
    ASSERT_EQ(store.Variables().size(), 1u);
    const NvramVariable& v = store.Variables()[0];
    EXPECT_EQ(v.NameText(), "QelZQUtility");
    EXPECT_EQ(v.attributes, 7u);
    EXPECT_EQ(v.data.size(), 10u);
    EXPECT_EQ(v.data[3], 0x21);
    EXPECT_EQ(store.SaveText(), kRequestFile);

    NvramVariable second;
    second.name = u"Other \"q\"";
    second.guid = v.guid;
    second.attributes = 3;
    second.data = {0xAB, 0x01};
    store.Set(second);
    // Control characters, DEL among them, are escaped: TOML forbids them raw.
    NvramVariable third = second;
    third.name = u"Tab\tDel\x7F\\";
    store.Set(third);
    NvramStore again;
    ASSERT_TRUE(again.LoadText(store.SaveText(), error)) << error;
    ASSERT_EQ(again.Variables().size(), 3u);
    EXPECT_EQ(again.Variables()[1].name, second.name);
    EXPECT_EQ(again.Variables()[1].data, second.data);
    EXPECT_EQ(again.Variables()[2].name, third.name);
}

// An empty store has one saved form, a comment line, never an empty file;
// it and an empty text load as an empty store, replacing what was held.
TEST(Nvram, EmptyStoreSavesAsACommentThatLoadsEmpty) {
    NvramStore empty;
    EXPECT_EQ(empty.SaveText(), "# NVRAM file: no firmware variables stored\n");
    std::string error;
    for (const std::string& text : {empty.SaveText(), std::string()}) {
        NvramStore store;
        ASSERT_TRUE(store.LoadText(kRequestFile, error)) << error;
        ASSERT_TRUE(store.LoadText(text, error)) << error;
        EXPECT_TRUE(store.Variables().empty());
    }
}

TEST(Nvram, BadFilesAreRefusedNamingTheKey) {
    struct {
        const char* text;
        const char* error;
    } const cases[] = {
        {"[[variable]]\nname = \"A\"\nguid = \"nope\"\nattributes = 7\ndata = \"\"\n", "variable[0].guid"},
        {"[[variable]]\nname = \"A\"\nguid = \"BBD1FC96-035D-41E6-A79C-7C5F9DAC5108\"\nattributes = 7\ndata = \"ABC\"\n",
         "variable[0].data"},
        {"[[variable]]\nname = \"A\"\nguid = \"BBD1FC96-035D-41E6-A79C-7C5F9DAC5108\"\ndata = \"\"\n",
         "variable[0].attributes"},
        {"[[variable]]\nname = \"A\"\nguid = \"BBD1FC96-035D-41E6-A79C-7C5F9DAC5108\"\nattributes = 7\ndata = \"\"\n"
         "size = 3\n",
         "variable[0].size: unknown key"},
        {"[vars]\n", "vars: unknown table"},
        {"[[variable]]\nname = 3\n", "variable[0].name"},
        {"[[variable\n", "line 1"},
        // Messages stay one line when the text puts a newline into them.
        {"a=f\n", "line 1"},
        {"\"a\\nb\" = 1\n", "a\\x0Ab: unknown key"},
        {"[[variable]]\n\"x\\ny\" = 1\n", "variable[0].x\\x0Ay: unknown key"},
    };
    for (const auto& c : cases) {
        NvramStore store;
        std::string error;
        EXPECT_FALSE(store.LoadText(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace vboard
