// The vertex declaration parser against a plain model of the grammar, plus the
// property the vertex buffer relies on: every attribute of every vertex lies
// inside the store of vertexSize x capacity bytes.
//
// Input: the capacity (from the end of the input), then the declaration.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphic/vertex_declaration.h"
#include "fuzz/fuzz_check.h"

namespace {

using Qel::VertexAttribute;
using Qel::VertexLayout;

constexpr int kMaxStreams = 16;

// Bytes a letter adds to its stream's stride: three floats for p, n and t, four bytes for c, k
// floats for a digit k, nothing for any other character; "pc2" gives 12 + 4 + 8 = 24.
int ModelLetterSize(char letter) {
  switch (letter) {
    case 'p':
    case 'n':
    case 't':
      return 12;
    case 'c':
      return 4;
    case '1':
    case '2':
    case '3':
    case '4':
      return 4 * (letter - '0');
    default:
      return 0;
  }
}

// What the parser's result is compared against: attributes in declaration order, the stride of
// each stream and their sum.
struct ModelLayout {
  std::vector<VertexAttribute> attributes;
  int strides[kMaxStreams] = {};
  int vertexSize = 0;
};

// Separators beyond the fifteenth are ignored: later letters stay in the
// sixteenth stream.
ModelLayout Model(const std::string& declaration, int capacity) {
  ModelLayout model;
  int stream = 0;
  for (char letter : declaration) {
    if (letter == '|') {
      stream = std::min(stream + 1, kMaxStreams - 1);
    } else {
      model.strides[stream] += ModelLetterSize(letter);
    }
  }
  for (int stride : model.strides) model.vertexSize += stride;

  // The second pass places the attributes: the streams lie one after another in one store, each a
  // block of stride x capacity bytes, and an attribute's offset is its block's start plus the
  // sizes of the earlier letters of its stream; for "pn|c" and capacity 10 the colour sits at 24 x
  // 10 = 240 with stride 4.
  std::size_t streamStart = 0;
  std::size_t offset = 0;
  stream = 0;
  GLuint colors = 0;
  GLuint generics = 0;
  for (char letter : declaration) {
    if (letter == '|') {
      // A separator in the last stream changes nothing, matching the first pass, which keeps
      // adding later letters to that stream's stride.
      if (stream + 1 < kMaxStreams) {
        // Multiplied in size_t: a stride of 12 times a capacity near INT32_MAX does not fit in an
        // int.
        streamStart += static_cast<std::size_t>(model.strides[stream]) * static_cast<std::size_t>(capacity);
        ++stream;
        offset = 0;
      }
      continue;
    }
    const int size = ModelLetterSize(letter);
    if (size == 0) continue;
    VertexAttribute attribute;
    attribute.stride = model.strides[stream];
    attribute.offset = streamStart + offset;
    if (letter == 'p' || letter == 'n' || letter == 't') {
      // Positions, normals and texture coordinates have fixed locations 0 to 2, so a repeated
      // letter repeats its location.
      attribute.location = letter == 'p' ? 0 : letter == 'n' ? 1 : 2;
      attribute.components = 3;
    } else if (letter == 'c') {
      // Colours take locations from 3 on; from the ninth colour the attribute is flagged
      // beyondColorLimit while its location keeps counting.
      attribute.location = 3 + colors;
      attribute.beyondColorLimit = colors >= 8;
      ++colors;
      attribute.components = 4;
      attribute.type = GL_UNSIGNED_BYTE;
      attribute.normalized = GL_TRUE;
    } else {
      // Generic attributes take locations from 11 on in declaration order, with as many components
      // as the digit.
      attribute.location = 11 + generics++;
      attribute.components = letter - '0';
    }
    model.attributes.push_back(attribute);
    offset += static_cast<std::size_t>(size);
  }
  return model;
}

// Byte offset of a letter's first occurrence, counting the sizes of all earlier letters across
// streams since separators add nothing; -1 when absent, so "p|x" gives 12 both for 'x' and for
// '|'.
int ModelOffset(const std::string& declaration, char wanted) {
  int offset = 0;
  for (char letter : declaration) {
    if (letter == wanted) return offset;
    offset += ModelLetterSize(letter);
  }
  return -1;
}

// Size of one attribute value: one byte per component for the byte-typed colours, four otherwise.
int AttributeBytes(const VertexAttribute& attribute) {
  return attribute.type == GL_UNSIGNED_BYTE ? attribute.components : 4 * attribute.components;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Mostly small capacities, sometimes any.
  const int capacity = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 64)
                                           : input.ConsumeIntegralInRange(0, INT32_MAX);
  // The declaration is whatever is left once the capacity and its selector have been taken.
  const std::string declaration = input.ConsumeRemainingBytesAsString();

  const VertexLayout layout = Qel::ParseVertexDeclaration(declaration, capacity);
  const ModelLayout model = Model(declaration, capacity);

  FUZZ_CHECK(layout.vertexSize == model.vertexSize, "vertexSize %d, expected %d", layout.vertexSize,
             model.vertexSize);
  FUZZ_CHECK(layout.attributes.size() == model.attributes.size(), "%zu attributes, expected %zu",
             layout.attributes.size(), model.attributes.size());
  for (std::size_t i = 0; i < model.attributes.size(); ++i) {
    const VertexAttribute& got = layout.attributes[i];
    const VertexAttribute& want = model.attributes[i];
    FUZZ_CHECK(got.location == want.location && got.components == want.components && got.type == want.type &&
                   got.normalized == want.normalized && got.stride == want.stride && got.offset == want.offset &&
                   got.beyondColorLimit == want.beyondColorLimit,
               "attribute %zu: location %u components %d stride %d offset %zu; expected location %u components %d "
               "stride %d offset %zu",
               i, got.location, got.components, got.stride, got.offset, want.location, want.components, want.stride,
               want.offset);
  }

  // Streams: the non-empty ones, each starting where the earlier blocks end.
  std::size_t streamIndex = 0;
  std::size_t start = 0;
  int vertexOffset = 0;
  // An empty stream adds no VertexStream, and its zero stride leaves start and vertexOffset
  // unchanged; for strides 24, 0, 4 the streams are {0, 24, 0} and {24 x capacity, 4, 24}.
  for (int stride : model.strides) {
    if (stride > 0) {
      FUZZ_CHECK(streamIndex < layout.streams.size(), "stream %zu is missing", streamIndex);
      const Qel::VertexStream& stream = layout.streams[streamIndex++];
      FUZZ_CHECK(stream.start == start && stream.stride == stride && stream.vertexOffset == vertexOffset,
                 "stream %zu: start %zu stride %d vertex offset %d; expected %zu, %d, %d", streamIndex - 1,
                 stream.start, stream.stride, stream.vertexOffset, start, stride, vertexOffset);
    }
    start += static_cast<std::size_t>(stride) * static_cast<std::size_t>(capacity);
    vertexOffset += stride;
  }
  FUZZ_CHECK(streamIndex == layout.streams.size(), "%zu streams, expected %zu", layout.streams.size(), streamIndex);

  // Every attribute of the last vertex ends inside the store.
  const std::size_t storeSize = static_cast<std::size_t>(layout.vertexSize) * static_cast<std::size_t>(capacity);
  for (const VertexAttribute& attribute : layout.attributes) {
    // With no vertices there is nothing to check, and capacity - 1 below would be -1.
    if (capacity == 0) break;
    // End of the attribute in the last vertex: for "pn|c" and capacity 10 the colour ends at 240 +
    // 9 x 4 + 4 = 280, exactly the store of 28 x 10 bytes.
    const std::size_t end = attribute.offset + static_cast<std::size_t>(capacity - 1) * attribute.stride +
                            static_cast<std::size_t>(AttributeBytes(attribute));
    FUZZ_CHECK(end <= storeSize, "an attribute at %zu ends at %zu, past the store of %zu bytes", attribute.offset,
               end, storeSize);
  }

  // Each attribute letter kind, the separator and an unknown character, the last two adding no
  // bytes.
  for (char letter : {'p', 'n', 't', 'c', '1', '|', 'x'}) {
    const int offset = Qel::AttributeOffset(declaration, letter);
    const int expected = ModelOffset(declaration, letter);
    FUZZ_CHECK(offset == expected, "offset of '%c' is %d, expected %d", letter, offset, expected);
  }
  return 0;
}
