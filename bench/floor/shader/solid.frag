#version 330
#name Terrain FS
#header uniforms
// Floor of the terrain pass: a constant colour.
layout(location = 0) out vec4 fs_out_Color;
void main(void)
{
	fs_out_Color = vec4(0.3, 0.4, 0.2, 1.0);
}
