#version 330
#name Terrain VS
#header uniforms
// Passes the world-space position and normal on; the terrain is lit later,
// in the sky pass, which knows the time of day.
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec3 in_Normal;
out vec3 vs_WorldPos;
out vec3 vs_Normal;
void main(void)
{
	vec4 world = mWorld * vec4(in_Position, 1.0);
	vs_WorldPos = world.xyz;
	vs_Normal = mat3(mWorld) * in_Normal;
	gl_Position = mViewProjection * world;
}
