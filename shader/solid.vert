#version 330
#name Terrain VS
#header uniforms
#header shared
// Places the mesh at the land's base, flattens its rim into the ground
// beyond it, and writes a depth that is linear in the view depth over the
// whole mesh (x, y and w are the projection's). Passes on the normal, which
// turns upward across the rim as the land flattens.
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec3 in_Normal;
out vec3 vs_Normal;
void main(void)
{
	vec3 mesh = (mWorld * vec4(in_Position, 1.0)).xyz;
	vs_Normal = mix(mat3(mWorld) * in_Normal, vec3(0.0, 1.0, 0.0), RimShare(mesh.xz));
	gl_Position = TerrainClipPosition(LandPosition(mesh));
}
