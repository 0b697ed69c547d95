#version 330
#name Terrain VS
#header uniforms
#header shared
// Floor of the terrain pass: only the placement and depth every terrain
// shader needs, the same as the real pass's.
layout(location = 0) in vec3 in_Position;
void main(void)
{
	gl_Position = TerrainClipPosition(LandPosition((mWorld * vec4(in_Position, 1.0)).xyz));
}
