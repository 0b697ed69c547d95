#version 330
#name Sky FS
#header uniforms
uniform sampler2D u_Cloud;
uniform sampler2D u_Scene;
uniform sampler2D u_Depth;
uniform vec2 u_vCloudRes;
uniform vec3 u_vColorCloudBright;
uniform vec3 u_vColorCloudDark;
in vec2 vs_TexCoord0;
in vec3 vs_WorldPos;
layout(location = 0) out vec4 fs_out_Color;
void main(void)
{
	vec3 ray = normalize(vs_WorldPos - vCameraPos);
	vec3 sky = mix(vec3(0.75, 0.82, 0.9), vec3(0.25, 0.45, 0.8), clamp(ray.y, 0.0, 1.0));
	float depth = texture(u_Depth, vs_TexCoord0).r;
	vec3 color = depth < 1.0 ? texture(u_Scene, vs_TexCoord0).rgb : sky;
	fs_out_Color = vec4(color, 1.0);
}
