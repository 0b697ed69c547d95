#version 330
#name Sky FS
#header uniforms
#header shared
// Composes the final image over the whole window. Every pixel takes one path:
// the land that the terrain pass lit (its direct light taken away where the
// cloud pass found the ground shaded), else the sky with the sun disc, the
// moon and the stars.
// The quarter-size cloud buffer is then upsampled with depth-aware weights
// (no halos along ridges) and composed over it, and the result is exposed,
// tone mapped and sRGB coded.
uniform sampler2D u_Cloud;
uniform sampler2D u_Scene;
uniform sampler2D u_Depth;
uniform vec2 u_vCloudRes;
uniform vec3 u_vColorCloudBright;
uniform vec3 u_vColorCloudDark;
in vec2 vs_TexCoord0;
in vec3 vs_WorldPos;
layout(location = 0) out vec4 fs_out_Color;

const float kNoLevel = -100.0;  // the depth level of a pixel that sees no ground

vec3 SunAndStars(vec3 ray)
{
	float mu = dot(ray, SunDirection());
	vec3 colour = 40.0 * SunTransmitted() * smoothstep(0.99990, 0.99994, mu);
	// The moon, opposite the sun.
	colour += vec3(0.55, 0.6, 0.7) * smoothstep(0.99991, 0.99994, -mu) * Night();
	// Stars: one in a few thousand cells of a fine grid of directions.
	float star = Hash(floor(ray * 900.0));
	colour += vec3(0.8, 0.85, 1.0) * smoothstep(0.9992, 1.0, star) * 2.0 * Night() * smoothstep(0.0, 0.15, ray.y);
	return colour;
}

struct Clouds {
	float opacity;
	vec3 colour;  // premultiplied by opacity
	float shadow;  // share of the key light that clouds and terrain let through
};

// Upsampling of the quarter-size clouds: a tent filter over the 3 x 3 texels
// around this pixel (the same as four bilinear taps half a texel apart),
// which also averages the cloud pass's 2 x 2 pattern of ray phases, with
// depth-aware weights: cut down where a texel saw the sky and this pixel the
// terrain, or the other way round, or terrain at another depth. The taps
// take constant offsets (no per-tap address clamp); along the window's edge
// the tent moves one texel inward.
Clouds UpsampleClouds(float level)
{
	vec2 low = gl_FragCoord.xy * 0.25 - 0.5;
	vec2 nearest = floor(low + 0.5);
	vec2 t = low - nearest;
	vec3 tentX = vec3(0.25 - 0.5 * t.x, 0.5, 0.25 + 0.5 * t.x);
	vec3 tentY = vec3(0.25 - 0.5 * t.y, 0.5, 0.25 + 0.5 * t.y);
	// Kept a texel inside the border so that every offset tap is in range.
	ivec2 centre = clamp(ivec2(nearest), ivec2(1), ivec2(u_vCloudRes) - 2);
	vec4 sum = vec4(0.0);  // opacity, light, ambient, weight
	vec2 shadow = vec2(0.0);  // shadow, weight
	vec4 texels[9];
	texels[0] = texelFetchOffset(u_Cloud, centre, 0, ivec2(-1, -1));
	texels[1] = texelFetchOffset(u_Cloud, centre, 0, ivec2(0, -1));
	texels[2] = texelFetchOffset(u_Cloud, centre, 0, ivec2(1, -1));
	texels[3] = texelFetchOffset(u_Cloud, centre, 0, ivec2(-1, 0));
	texels[4] = texelFetch(u_Cloud, centre, 0);
	texels[5] = texelFetchOffset(u_Cloud, centre, 0, ivec2(1, 0));
	texels[6] = texelFetchOffset(u_Cloud, centre, 0, ivec2(-1, 1));
	texels[7] = texelFetchOffset(u_Cloud, centre, 0, ivec2(0, 1));
	texels[8] = texelFetchOffset(u_Cloud, centre, 0, ivec2(1, 1));
	for (int i = 0; i < 9; ++i) {
		vec4 texel = texels[i];
		// Ground codes give depth levels 0 ... kDepthLevels - 1, sky texels level -1.
		float coded = texel.b * 255.0 - kTerrainCode;
		float texelLevel = floor(coded * (1.0 / kShadowLevels) + 0.5 / kShadowLevels);
		bool terrain = texelLevel >= 0.0;
		float likeness = clamp(2.5 - 0.5 * abs((terrain ? texelLevel : kNoLevel) - level), 0.0, 1.0);
		float weight = tentX[i % 3] * tentY[i / 3] * likeness + 1e-6;
		sum += weight * vec4(texel.r, texel.g * texel.g, texel.r * texel.a, 1.0);
		shadow += terrain ? weight * vec2(coded - texelLevel * kShadowLevels, 1.0) : vec2(0.0);
	}
	sum.xyz /= sum.w;
	Clouds clouds;
	clouds.opacity = sum.x;
	clouds.shadow = shadow.y > 0.0 ? shadow.x / (shadow.y * (kShadowLevels - 1.0)) : 1.0;
	// Shadowed cloud takes the sky's light; the lit part takes the key light.
	vec3 dark = mix(u_vColorCloudDark, vec3(Luminance(u_vColorCloudDark)), 0.6);
	clouds.colour = dark * CloudAmbient() * sum.z + u_vColorCloudBright * CloudKeyColour() * (sum.y * kLightRange);
	return clouds;
}

// The sRGB curve to within half a step of eight bits, from square roots
// (far cheaper than pow on a software rasterizer).
vec3 EncodeSrgb(vec3 c)
{
	vec3 s1 = sqrt(c);
	vec3 s2 = sqrt(s1);
	vec3 s3 = sqrt(s2);
	return 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * c;
}

// Exposure, then a filmic curve on the largest channel that scales all three
// alike (the hue stays), then the sRGB curve.
vec3 ToDisplay(vec3 c)
{
	c *= Exposure();
	float peak = max(max(c.r, c.g), max(c.b, 1e-6));
	float mapped = (peak * (2.51 * peak + 0.03)) / (peak * (2.43 * peak + 0.59) + 0.14);
	return EncodeSrgb(clamp(c * (mapped / peak), 0.0, 1.0));
}

void main(void)
{
	vec3 ray = normalize(vs_WorldPos - vCameraPos);
	ivec2 pixel = ivec2(gl_FragCoord.xy);
	float depth = texelFetch(u_Depth, pixel, 0).r;
	bool land = depth < 1.0;

	Clouds clouds = UpsampleClouds(land ? DepthLevel(ViewDepthOf(depth)) : kNoLevel);
	vec3 colour;
	if (land) {
		vec4 lit = texelFetch(u_Scene, pixel, 0);
		colour = DecodeSceneColour(lit.rgb) * (1.0 - lit.a * (1.0 - clouds.shadow));
	} else {
		// Below the horizon, beyond the land's skirt, the air hides the ground.
		colour = SkyRadiance(ray) + SunAndStars(ray);
	}
	colour = colour * (1.0 - clouds.opacity) + clouds.colour;

	fs_out_Color = vec4(ToDisplay(colour) + Dither(gl_FragCoord.xy), 1.0);
}
