#version 330
#name Clouds FS
#header uniforms
// Floor of the cloud march: one fetch from each sampler, nothing else.
uniform sampler3D u_Noise;
uniform sampler2D u_Depth;
in vec2 vs_TexCoord0;
in vec3 vs_WorldPos;
layout(location = 0) out vec4 fs_out_Color;
void main(void)
{
	float noise = texture(u_Noise, vs_WorldPos * 0.01).r;
	float depth = texelFetch(u_Depth, ivec2(gl_FragCoord.xy) * 8, 0).r;
	fs_out_Color = vec4(noise, depth, 0.0, 1.0);
}
