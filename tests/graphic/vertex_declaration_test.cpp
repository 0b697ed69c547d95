/*
 * Checks ParseVertexDeclaration and AttributeOffset without a GL context. Each declaration string
 * is parsed into a VertexLayout, and its total vertex size, per-letter attributes and streams are
 * compared with hand-built values. operator== and PrintTo for VertexAttribute let EXPECT_EQ
 * compare whole attribute vectors and print a differing entry readably. Floats and Color build the
 * two attribute shapes the cases use: float vectors, and 4 normalized unsigned bytes with an
 * optional beyond-limit flag.
 */
#include "engine/graphic/vertex_declaration.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace Qel {

// Compares every field, beyondColorLimit included. It is declared in Qel so that the gtest
// assertions find it through argument-dependent lookup.
bool operator==(const VertexAttribute& a, const VertexAttribute& b) {
  return a.location == b.location && a.components == b.components && a.type == b.type &&
         a.normalized == b.normalized && a.stride == b.stride && a.offset == b.offset &&
         a.beyondColorLimit == b.beyondColorLimit;
}

// normalized goes through int so that a GLboolean prints as 0 or 1, not as a character.
void PrintTo(const VertexAttribute& a, std::ostream* out) {
  *out << "{location " << a.location << ", components " << a.components << ", type 0x" << std::hex << a.type
       << std::dec << ", normalized " << int(a.normalized) << ", stride " << a.stride << ", offset " << a.offset
       << (a.beyondColorLimit ? ", beyond colour limit}" : "}");
}

namespace {

VertexAttribute Floats(GLuint location, GLint components, GLsizei stride, std::size_t offset) {
  return {location, components, GL_FLOAT, GL_FALSE, stride, offset, false};
}

VertexAttribute Color(GLuint location, GLsizei stride, std::size_t offset, bool beyondLimit = false) {
  return {location, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset, beyondLimit};
}

struct DeclarationCase {
  const char* name;
  std::string declaration;
  int capacity;
  int vertexSize;
  std::vector<VertexAttribute> attributes;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DeclarationCase& c, std::ostream* out) { *out << c.name; }

class DeclarationTest : public testing::TestWithParam<DeclarationCase> {};

TEST_P(DeclarationTest, LaysOutTheAttributes) {
  const DeclarationCase& c = GetParam();
  const VertexLayout layout = ParseVertexDeclaration(c.declaration, c.capacity);
  EXPECT_EQ(layout.vertexSize, c.vertexSize);
  EXPECT_EQ(layout.attributes, c.attributes);
}

// Eight colours at locations 3 to 10, 4 bytes each, so the stride is 32 and the offsets run 0, 4,
// ... 28.
std::vector<VertexAttribute> EightColors() {
  std::vector<VertexAttribute> colors;
  for (GLuint i = 0; i < 8; ++i) colors.push_back(Color(3 + i, 32, 4 * i));
  return colors;
}

// A ninth colour makes the stride 36; only i == 8 (location 11, offset 32) is flagged.
std::vector<VertexAttribute> NineColors() {
  std::vector<VertexAttribute> colors;
  for (GLuint i = 0; i < 9; ++i) colors.push_back(Color(3 + i, 36, 4 * i, i == 8));
  return colors;
}

// In "1c4c3" the generics take locations 11, 12 and 13 and the colours take 3 and 4. Offsets run
// 0, then 4 after one float, 8 after a colour, 24 after four floats, 28 after a colour, and the
// total is 40 after three floats. In "p-x n" the '-', 'x' and space add nothing.
INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclarationTest,
    testing::Values(
        DeclarationCase{"PositionNormal", "pn", 5, 24, {Floats(0, 3, 24, 0), Floats(1, 3, 24, 12)}},
        DeclarationCase{"WithTangentAndPair",
                        "pnt2",
                        3,
                        44,
                        {Floats(0, 3, 44, 0), Floats(1, 3, 44, 12), Floats(2, 3, 44, 24), Floats(11, 2, 44, 36)}},
        // Each stream has its own stride; the second begins after 10 positions.
        DeclarationCase{"TwoStreams", "p|n", 10, 24, {Floats(0, 3, 12, 0), Floats(1, 3, 12, 120)}},
        // Colour and generic locations count independently of each other.
        DeclarationCase{"ColorAndGenerics",
                        "1c4c3",
                        1,
                        40,
                        {Floats(11, 1, 40, 0), Color(3, 40, 4), Floats(12, 4, 40, 8), Color(4, 40, 24),
                         Floats(13, 3, 40, 28)}},
        DeclarationCase{"UnknownCharactersSkipped", "p-x n", 2, 24, {Floats(0, 3, 24, 0), Floats(1, 3, 24, 12)}},
        DeclarationCase{"EightColors", "cccccccc", 1, 32, EightColors()},
        // Only the ninth 'c' is flagged; it still gets the next location.
        DeclarationCase{"NineColors", "ccccccccc", 1, 36, NineColors()},
        DeclarationCase{"Empty", "", 100, 0, {}}),
    [](const testing::TestParamInfo<DeclarationCase>& paramInfo) { return paramInfo.param.name; });

// The empty stream between "||" is not listed. The second listed stream starts at 10 * 24 = 240,
// capacity times the first stream's stride. Its stride is 8 for '2', and vertexOffset 24 is the
// bytes of one vertex before it.
TEST(VertexStreamsTest, ListOnlyStreamsThatHoldAttributes) {
  const VertexLayout layout = ParseVertexDeclaration("pn||2", 10);
  ASSERT_EQ(layout.streams.size(), 2u);
  EXPECT_EQ(layout.streams[0].start, 0u);
  EXPECT_EQ(layout.streams[0].stride, 24);
  EXPECT_EQ(layout.streams[0].vertexOffset, 0);
  EXPECT_EQ(layout.streams[1].start, 240u);
  EXPECT_EQ(layout.streams[1].stride, 8);
  EXPECT_EQ(layout.streams[1].vertexOffset, 24);
}

// Streams stop at 16. Stream 15 starts after 15 one-position streams: 15 * 12 * capacity 2 = 360.
// It holds two positions, so its stride is 24 and the last attribute sits 12 bytes in.
TEST(VertexStreamsTest, SeparatorsBeyondTheSixteenthStreamAreIgnored) {
  // Seventeen positions and sixteen separators: the last separator is
  // ignored, so the last two positions share stream 15.
  std::string declaration = "p";
  for (int i = 0; i < 16; ++i) declaration += "|p";
  const VertexLayout layout = ParseVertexDeclaration(declaration, 2);
  EXPECT_EQ(layout.vertexSize, 17 * 12);
  ASSERT_EQ(layout.streams.size(), 16u);
  EXPECT_EQ(layout.streams.back().start, 15u * 12 * 2);
  EXPECT_EQ(layout.streams.back().stride, 24);
  ASSERT_EQ(layout.attributes.size(), 17u);
  EXPECT_EQ(layout.attributes[15].offset, 15u * 12 * 2);
  EXPECT_EQ(layout.attributes[16].offset, 15u * 12 * 2 + 12);
  EXPECT_EQ(layout.attributes[16].stride, 24);
}

// The offset is the byte sum of the letters before the first match, and -1 when the letter is
// absent. '|' adds nothing: "p|n" gives 12, not the stream start. "c2pn" gives 4 + 8 + 12 = 24.
TEST(AttributeOffsetTest, SumsTheLettersBeforeTheWantedOne) {
  struct Case {
    const char* declaration;
    char letter;
    int offset;
  };
  const Case cases[] = {
      {"pn", 'p', 0}, {"pn", 'n', 12}, {"tpn", 'p', 12}, {"tpn", 'n', 24}, {"c2pn", 'n', 24},
      {"pt2", 'n', -1}, {"", 'p', -1}, {"p|n", 'n', 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributeOffset(c.declaration, c.letter), c.offset) << c.declaration << " '" << c.letter << "'";
  }
}

}  // namespace
}  // namespace Qel
