#pragma once
// GLSL declarations of the uniform blocks every program shares (std140). The
// "#header uniforms" directive is replaced by this text; its layout matches the
// CPU images of the uniform manager.

namespace Qel {

extern const char* const kUniformDeclarations;
extern const int kUniformDeclarationsLength;  // 684 characters

}  // namespace Qel
