#include <gtest/gtest.h>

#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova::text {
namespace {

struct MappingCase {
    const char* name;
    std::string cp932;
    std::string utf8;
};

// The NEC and IBM extensions and the 0x5C trail bytes are where other Shift-JIS tables differ.
class Cp932Mapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Cp932Mapping, ConvertsBothWays) {
    const auto& c = GetParam();
    std::size_t bad = 99;
    EXPECT_EQ(Cp932ToUtf8(c.cp932, &bad), c.utf8);
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(Utf8ToCp932(c.utf8, &bad), c.cp932);
    EXPECT_EQ(bad, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Cp932Mapping,
                         ::testing::Values(MappingCase{"circled_one", "\x87\x40", "①"},
                                           MappingCase{"fullwidth_minus", "\x81\x7C", "－"},
                                           MappingCase{"wave_dash", "\x81\x60", "～"},
                                           MappingCase{"backslash", "\x5C", "\\"},
                                           MappingCase{"so_5c_trail", "\x83\x5C", "ソ"},
                                           MappingCase{"hyo_5c_trail", "\x95\x5C", "表"},
                                           MappingCase{"no_5c_trail", "\x94\x5C", "能"},
                                           MappingCase{"halfwidth_katakana", "\xB1\xB2", "ｱｲ"},
                                           MappingCase{"ascii", "Meeting 09:30", "Meeting 09:30"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cp932, InvalidBytesAreReplacedAndCounted) {
    std::size_t bad = 0;
    // 0x81 followed by a byte that is no trail byte, and a lone lead byte at the end.
    EXPECT_EQ(Cp932ToUtf8("a\x81\x20"
                          "b\x82",
                          &bad),
              "a\xEF\xBF\xBD b\xEF\xBF\xBD");
    EXPECT_EQ(bad, 2u);
}

TEST(Cp932, UnrepresentableCharactersAreReplacedAndCounted) {
    std::size_t bad = 0;
    EXPECT_EQ(Utf8ToCp932("a😀b", &bad), "a?b");
    EXPECT_EQ(bad, 1u);
}

TEST(Cp932, CutsNeverSplitADoubleByteCharacter) {
    const std::string s = "a" + "表示"_sj;  // 1 + 2 + 2 bytes
    struct {
        std::size_t max;
        std::size_t expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {9, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(Cp932PrefixLength(s, c.max), c.expected) << "max " << c.max;
    }
    // A half-width katakana byte (0xB1) is a single-byte character, not a lead byte.
    EXPECT_EQ(Cp932PrefixLength("\xB1\xB1\xB1", 2), 2u);
}

// A cut and the decoder must agree on where characters end: a lead byte that no trail byte
// follows is a character of its own (the decoder replaces it alone), so a cut may end after it,
// and a real double-byte character is still never split.
TEST(Cp932, CutsSeeTheCharactersTheDecoderSees) {
    struct {
        const char* name;
        std::string s;
        std::size_t max;
        std::size_t expected;
    } cases[] = {
        {"lone lead before a line end", "a\x82\nb", 2, 2},
        {"lone lead before a quote", "a\x82\"b", 2, 2},
        {"lone lead before DEL", "\x82\x7F", 1, 1},
        {"lone lead before 0xFD", "\x82\xFD", 1, 1},
        {"lone lead at the end", "ab\x82", 2, 2},
        {"pair kept whole", "a\x82\x40", 2, 1},
        {"a lead byte as trail byte", "\x82\x82\x40", 1, 0},
        {"a lead byte as trail byte, whole", "\x82\x82\x40", 2, 2},
    };
    for (const auto& c : cases) {
        const std::size_t n = Cp932PrefixLength(c.s, c.max);
        EXPECT_EQ(n, c.expected) << c.name;
        const std::string whole = Cp932ToUtf8(c.s);
        EXPECT_TRUE(whole.starts_with(Cp932ToUtf8(c.s.substr(0, n)))) << c.name;
        std::string cut = c.s;
        CutCp932(cut, c.max);
        EXPECT_EQ(cut, c.s.substr(0, n)) << c.name;
    }
}

TEST(Literal, ConvertsOnceToCp932) {
    const std::string& a = "予定日時"_sj;
    EXPECT_EQ(a, "\x97\x5C\x92\xE8\x93\xFA\x8E\x9E");
    EXPECT_EQ(&a, &"予定日時"_sj);
}

TEST(Format, FormatsCp932AndCutsOnCharacterBoundary) {
    EXPECT_EQ(Format("%s (%08x)", "表"_sj.c_str(), 0x1234u), "表"_sj + " (00001234)");
    EXPECT_EQ(FormatCut(3, "%s", "表示"_sj.c_str()), "表"_sj);
    std::string big(5000, 'x');
    EXPECT_EQ(Format("%s!", big.c_str()).size(), 5001u);
}

}  // namespace
}  // namespace zentrova::text
