#pragma once
// The shader directive language: every occurrence of a registered key in a
// shader text is replaced by the key's replacement before compiling.
//   "#header uniforms" -> the shared uniform block declarations
//   "#name"            -> "//", turning the shader's name line into a comment
// and the directives an application adds whose text is a file read at
// start-up (RegisterFileDirective), such as GLSL that several shaders share.
#include "engine/graphic/prefix_tree.h"

namespace Qel {

// The value stored for a directive key: exactly `length` bytes of `text` are
// inserted (the text need not be NUL-terminated).
struct Replacement {
  const char* text;
  int length;
};

// The process-wide directive table, keyed by directive, valued by Replacement.
PrefixTree& DirectiveTree();

// Start-up: inserts "#header uniforms" and then "#name" into the table.
void RegisterShaderDirectives();

// Inserts `key` with the text of the file at `path`, read now and kept until
// ReleaseShaderDirectives. A file that cannot be read is reported as a shader
// file is, and the key marks the shaders that use it as unusable: they
// expand to null (ExpandDirectives), stay empty, and their passes are
// skipped, as with a missing shader file. Returns whether the text is in.
bool RegisterFileDirective(const char* key, const char* path);

// Shutdown: empties the table and frees the file directives' texts.
void ReleaseShaderDirectives();

// Returns a newly malloc'ed copy of `source` with every directive replaced
// (replacement text is not scanned again), sized to fit whatever the length;
// null after the out-of-memory line when it cannot be allocated, and null
// without a line when the source uses a file directive whose file could not
// be read (reported when it was registered).
char* ExpandDirectives(const char* source);

// Returns a newly malloc'ed copy of the name on the first "#name" line: from
// the sixth character after the "#" up to the next newline (or the end of the
// text), cut to 63 characters with an error line when longer. Null when the
// text has no "#name".
char* ExtractName(const char* source);

}  // namespace Qel
