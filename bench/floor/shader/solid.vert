#version 330
#name Terrain VS
#header uniforms
// Floor of the terrain pass: only the transform every terrain shader needs.
layout(location = 0) in vec3 in_Position;
void main(void)
{
	gl_Position = mViewProjection * (mWorld * vec4(in_Position, 1.0));
}
