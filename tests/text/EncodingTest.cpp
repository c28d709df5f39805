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
