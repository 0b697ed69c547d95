#version 330
#name Sky FS
#header uniforms
// Floor of the sky pass: one fetch from each sampler, blended as the real
// pass blends.
uniform sampler2D u_Cloud;
uniform sampler2D u_Scene;
uniform sampler2D u_Depth;
in vec2 vs_TexCoord0;
in vec3 vs_WorldPos;
layout(location = 0) out vec4 fs_out_Color;
void main(void)
{
	vec3 cloud = texture(u_Cloud, vs_TexCoord0).rgb;
	vec3 scene = texelFetch(u_Scene, ivec2(gl_FragCoord.xy), 0).rgb;
	float depth = texelFetch(u_Depth, ivec2(gl_FragCoord.xy), 0).r;
	fs_out_Color = vec4(mix(scene, cloud, depth), 1.0);
}
