#version 330
#name Terrain FS
#header uniforms
in vec3 vs_WorldPos;
in vec3 vs_Normal;
layout(location = 0) out vec4 fs_out_Color;
void main(void)
{
	vec3 n = normalize(vs_Normal);
	float light = max(dot(n, normalize(vec3(0.4, 0.8, 0.3))), 0.0);
	fs_out_Color = vec4(vec3(0.35, 0.45, 0.25) * (0.3 + 0.7 * light), 1.0);
}
