#version 330
#name Cloud Blend FS
#header uniforms
// Floor of the cloud blend: one fetch from each sampler, nothing else.
uniform sampler2D u_Depth;
uniform sampler2D u_History;
uniform sampler2D u_March;
in vec2 vs_TexCoord0;
in vec3 vs_WorldPos;
layout(location = 0) out vec4 fs_out_Color;
void main(void)
{
	float depth = texelFetch(u_Depth, ivec2(gl_FragCoord.xy) * 4, 0).r;
	float history = texelFetch(u_History, ivec2(gl_FragCoord.xy), 0).r;
	float march = texelFetch(u_March, ivec2(gl_FragCoord.xy) / 2, 0).r;
	fs_out_Color = vec4(depth, history, march, 1.0);
}
