#version 330
#name Clouds FS
#header uniforms
uniform sampler3D u_Noise;
uniform sampler2D u_Depth;
uniform vec4 u_vParameter;
uniform vec2 u_fPlanes;
uniform vec2 u_vHighToVolume;
uniform vec3 u_vColorBright;
uniform vec3 u_vColorDark;
uniform vec3 u_vWind1;
uniform vec3 u_vWind2;
in vec2 vs_TexCoord0;
in vec3 vs_WorldPos;
layout(location = 0) out vec4 fs_out_Color;
void main(void)
{
	fs_out_Color = vec4(0.0, 0.0, 0.0, 1.0);
}
