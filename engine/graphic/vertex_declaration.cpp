/*
 * Parses a declaration in two passes. The first sums each stream's stride. The stream blocks are
 * then placed one after another in the store. The second pass emits one attribute per recognised
 * letter, with its location, its store offset and its stream's stride. AttributeOffset is a
 * separate single walk that sums letter sizes.
 */
#include "engine/graphic/vertex_declaration.h"

#include <cassert>

namespace Qel {
namespace {

constexpr char kStreamSeparator = '|';

// Bytes one declaration letter adds to a vertex; 0 for anything else.
int LetterSize(char letter) {
  // 'c' is four unsigned bytes; the digits are that many floats.
  switch (letter) {
    case 'p':
    case 'n':
    case 't':
    case '3':
      return 12;
    case 'c':
    case '1':
      return 4;
    case '2':
      return 8;
    case '4':
      return 16;
    default:
      return 0;
  }
}

}  // namespace

VertexLayout ParseVertexDeclaration(std::string_view declaration, int capacity) {
  assert(capacity >= 0 && "a vertex buffer's capacity cannot be negative");
  int strides[kMaxVertexStreams] = {};
  int lastStream = 0;
  for (char letter : declaration) {
    if (letter == kStreamSeparator) {
      // lastStream counts separators, so "p|" reaches stream 1 with stride 0.
      if (lastStream + 1 < kMaxVertexStreams) ++lastStream;
    } else {
      strides[lastStream] += LetterSize(letter);
    }
  }

  VertexLayout layout;
  std::size_t streamStarts[kMaxVertexStreams] = {};
  std::size_t start = 0;
  for (int k = 0; k <= lastStream; ++k) {
    streamStarts[k] = start;
    // vertexOffset is the size of the earlier streams, i.e. where this stream begins within one
    // whole vertex. Empty streams get no entry and move `start` by nothing.
    if (strides[k] > 0) layout.streams.push_back({start, strides[k], layout.vertexSize});
    // Example: "pc|t" with capacity 100 gives strides 16 and 12, starts 0 and 1600, and vertexSize
    // 28.
    start += static_cast<std::size_t>(strides[k]) * static_cast<std::size_t>(capacity);
    layout.vertexSize += strides[k];
  }

  int stream = 0;
  std::size_t offset = 0;
  GLuint colorLocation = kFirstColorLocation;
  GLuint genericLocation = kFirstGenericLocation;
  for (char letter : declaration) {
    VertexAttribute attribute;
    // These are filled before the letter is known; for skipped characters they are discarded by
    // the continue.
    attribute.stride = strides[stream];
    attribute.offset = streamStarts[stream] + offset;
    switch (letter) {
      case 'p':
      case 'n':
      case 't':
        attribute.location = letter == 'p' ? 0 : letter == 'n' ? 1 : 2;
        attribute.components = 3;
        break;
      case '1':
      case '2':
      case '3':
      case '4':
        // Example: "24" puts the 2 floats at 11 and the 4 floats at 12.
        attribute.location = genericLocation++;
        attribute.components = letter - '0';
        break;
      case 'c':
        // True from the ninth 'c' on, whose location is 11 or higher.
        attribute.beyondColorLimit = colorLocation >= kFirstColorLocation + kColorLocationCount;
        attribute.location = colorLocation++;
        attribute.components = 4;
        attribute.type = GL_UNSIGNED_BYTE;
        attribute.normalized = GL_TRUE;
        break;
      case kStreamSeparator:
        // Uses the same cap as the first pass, so both passes agree on stream indexes.
        if (stream + 1 < kMaxVertexStreams) {
          ++stream;
          offset = 0;
        }
        continue;
      default:
        continue;
    }
    layout.attributes.push_back(attribute);
    // Only emitted attributes advance the offset within the stream.
    offset += LetterSize(letter);
  }
  return layout;
}

int AttributeOffset(std::string_view declaration, char letter) {
  int offset = 0;
  for (char current : declaration) {
    // Example: "pnc" gives 12 for 'n', 24 for 'c' and -1 for 't'.
    if (current == letter) return offset;
    offset += LetterSize(current);
  }
  return -1;
}

}  // namespace Qel
