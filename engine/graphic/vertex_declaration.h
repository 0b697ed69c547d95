#pragma once
// Vertex declaration strings: one character per attribute, '|' between
// streams. p, n, t: three floats at locations 0, 1, 2; c: four normalized
// unsigned bytes at the next colour location (3, 4, ...); 1-4: that many
// floats at the next generic location (11, 12, ...). Any other character is
// skipped. Within a stream the attributes are interleaved in letter order; the
// store holds one block of stride x capacity bytes per stream, one after the
// other. At most 16 streams: separators after the fifteenth are ignored, so
// further letters stay in the last stream.
#include <GL/glew.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace Qel {

inline constexpr int kMaxVertexStreams = 16;
inline constexpr GLuint kFirstColorLocation = 3;
inline constexpr int kColorLocationCount = 8;
inline constexpr GLuint kFirstGenericLocation = 11;

struct VertexAttribute {
  GLuint location = 0;
  GLint components = 0;
  GLenum type = GL_FLOAT;
  GLboolean normalized = GL_FALSE;
  GLsizei stride = 0;
  std::size_t offset = 0;         // from the start of the store
  bool beyondColorLimit = false;  // a ninth or later 'c'
};

// A stream that holds at least one attribute.
struct VertexStream {
  std::size_t start = 0;  // byte offset of the stream's block in the store
  int stride = 0;
  int vertexOffset = 0;  // where the stream's bytes begin in one whole vertex
};

struct VertexLayout {
  std::vector<VertexAttribute> attributes;  // in letter order
  std::vector<VertexStream> streams;        // non-empty streams, in order
  int vertexSize = 0;                       // sum of all stream strides
};

// `capacity` (vertices) places the blocks of the second and later streams.
VertexLayout ParseVertexDeclaration(std::string_view declaration, int capacity);

// Byte offset of the first `letter` within a vertex: the sizes of the letters
// before it, separators counting 0; -1 when the declaration lacks it. Meant
// for single-stream declarations.
int AttributeOffset(std::string_view declaration, char letter);

}  // namespace Qel
