// Stored line encoding written from source text and back.
#include <gtest/gtest.h>

#include <random>

#include "tools_fixture.h"

namespace {

using lvdb::encodeLine;
using lvdb::lineToSource;

TEST(ToolsEncoding, SourceTextToStoredBytes) {
    struct Case { const char* src; std::string stored; };
    const std::string ff = "\xFF";
    const Case cases[] = {
        {"plain text", "plain text"},
        {"two  spaces", "two  spaces"},                       // a run of two saves nothing
        {"three   spaces", "three" + ff + "\x03" "spaces"},
        {"    lead", ff + "\x04" "lead"},
        {"trail   ", "trail" + ff + "\x03"},
        {"^A1F   x", "^A1F" + ff + "\x03" "x"},
        {"^A  x", "^A  x"},                                   // hex digit places are never compressed
        {"^c   ", "^c   "},
        {"\\ \\ \\ x", "   x"},                                 // escaped blanks stay blanks
        {"a\\{7}b", "a" + ff + "\x07" "b"},
        {"\\{0}", ff + std::string(1, '\0')},
        {"^^   x", "^^" + ff + "\x03" "x"},
        {"\\xFF   ", ff + "   "},                               // the byte after a run code is a count
        {"^B^b^N", "^B^b^N"},
        {"╔═╗ ☺ \\x01\\t\\\\", "\xC9\xCD\xBB \x01 \x01\t\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeLine(c.src, false), c.stored) << c.src;
    EXPECT_EQ(encodeLine(std::string(257, ' '), false), ff + "\xFF  ");  // 255 in one code, two left over
    for (const char* bad : {"\\q", "\\x4", "\\{256}", "\\{}", "€", "end\\"})
        EXPECT_THROW(encodeLine(bad, false), std::invalid_argument) << bad;
    EXPECT_THROW(lvdb::encodeString("a\\{3}", false), std::invalid_argument);
    EXPECT_THROW(lvdb::encodeString("a\\x00", false), std::invalid_argument);
    EXPECT_EQ(lvdb::encodeString("   \\x00", true), std::string("   \0", 4));
}

// Whatever bytes a line holds, the source lvdump writes for it compiles back
// to exactly those bytes.
TEST(ToolsEncoding, AnyStoredLineSurvivesTheRoundTrip) {
    std::mt19937 rng(1234);
    const std::string alphabet = std::string("  ^^AaCcBx1F\\\"\xFF\x01\x09\xC9 ");
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        size_t len = rng() % 12;
        for (size_t k = 0; k < len; ++k) {
            uint8_t b = rng() % 3 ? static_cast<uint8_t>(alphabet[rng() % alphabet.size()])
                                  : static_cast<uint8_t>(1 + rng() % 255);
            line += static_cast<char>(b);
        }
        for (bool quoted : {false, true}) {
            std::string src = lineToSource(line, quoted);
            ASSERT_EQ(encodeLine(src, quoted), line) << "source: " << src;
            ASSERT_TRUE(src.empty() || src.back() != ' ') << src;
        }
        std::string s = lvdb::stringToSource(line);
        ASSERT_EQ(lvdb::encodeString(s, false), line) << s;
    }
    // The readable form is used when it is exact.
    EXPECT_EQ(lineToSource("a\xFF\x05" "b ^B", false), "a     b ^B");
    EXPECT_EQ(lineToSource("\xB0\xB1", false), "░▒");
}

TEST(ToolsEncoding, PlainTextIsWhatTheEngineDraws) {
    struct Case { std::string stored; const char* text; };
    const Case cases[] = {
        {"^Bbold^B ^Uu^u ^Rr^N", "bold u r"},
        {"^A1Fcol^C41^c62", "colAb"},
        {"a\xFF\x03" "b", "a   b"},
        {"^^ ^x ^", "^ x "},
        {"^\xFF\x02|", "  |"},
        {"\xC4\xC4", "──"},
    };
    for (const Case& c : cases) EXPECT_EQ(lvdb::lineToText(c.stored), c.text) << c.stored;
}

}  // namespace
