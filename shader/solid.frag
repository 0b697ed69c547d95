#version 330
#name Terrain FS
#header uniforms
#header shared
// Stores the land's normal (see EncodeLandNormal); the depth target gets the
// land's depth. The sky pass lights the land from these, once per pixel:
// far away the mesh's triangles cover a pixel or less, and a software
// rasterizer shades a whole block of pixels for every triangle that touches
// it, so lighting here would pay several times per pixel.
in vec3 vs_Normal;
layout(location = 0) out vec4 fs_out_Color;

void main(void)
{
	// Interpolation can tip a normal below the horizon at a crest.
	fs_out_Color = EncodeLandNormal(normalize(vec3(vs_Normal.x, max(vs_Normal.y, 0.0), vs_Normal.z)));
}
