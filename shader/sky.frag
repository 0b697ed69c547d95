#version 330
#name Sky FS
#header uniforms
#header shared
// Composes the final image over the whole window. Every pixel takes one path:
// the land, lit here once per pixel from the depth and normal that the
// terrain pass stored, with the key light's shadow that the cloud pass found;
// else the sky with the sun disc, the moon and the stars.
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

// [SECTION] The land
// The surface's coordinates in the plane it faces most: seen from above on
// flat ground, from the side on cliffs, so the detail never stretches.
vec2 FacingPlane(vec3 position, vec3 n)
{
	vec3 a = abs(n);
	vec2 side = a.x > a.z ? position.zy : position.xy;
	return a.y > max(a.x, a.z) ? position.xz : side;
}

// Grass in the valleys, scree on the steeper slopes and up high, bare rock on
// the cliffs, snow where high ground is flat enough to hold it. The detail
// value moves every boundary, so none is a straight line.
vec3 TerrainAlbedo(float height, vec3 normal, float detail)
{
	float slope = 1.0 - normal.y;
	float wobble = (detail - 0.5) * 0.16;
	vec3 grass = mix(vec3(0.045, 0.085, 0.022), vec3(0.105, 0.110, 0.040), smoothstep(0.35, 0.75, detail));
	vec3 scree = mix(vec3(0.150, 0.135, 0.110), vec3(0.230, 0.210, 0.180), detail);
	vec3 rock = mix(vec3(0.085, 0.075, 0.068), vec3(0.160, 0.140, 0.120), detail);
	float high = smoothstep(24.0, 40.0, height + detail * 12.0);
	vec3 albedo = mix(grass, scree, max(smoothstep(0.16, 0.30, slope + wobble), high * 0.7));
	albedo = mix(albedo, rock, smoothstep(0.38, 0.55, slope + wobble));
	float snow = smoothstep(36.0, 46.0, height + detail * 10.0) * smoothstep(0.42, 0.25, slope - wobble);
	return mix(albedo, vec3(0.82, 0.85, 0.90), snow);
}

// The detail value: coarse patches and a finer grain (the terrain's
// triangles are about half a unit across, so nothing finer would show). Two
// noises, which serve the ground beyond the mesh too: there the patches are
// its finer patches and the grain's noise becomes its fields, so the grain
// fades out before the rim begins.
const float kPatchFrequency = 0.045;
const float kGrainFrequency = 0.3;
const float kFieldSize = 90.0;
const float kGrainFadeWidth = 40.0;

struct Detail {
	float value;    // 0 ... 1
	float patches;  // the noises it is made of
	float fields;
};

Detail DetailAt(vec2 plane, vec2 xz, float rim)
{
	Detail d;
	d.patches = ValueNoise(plane * kPatchFrequency);
	d.fields = ValueNoise(rim > 0.0 ? xz * (1.0 / kFieldSize) : plane * kGrainFrequency);
	vec2 a = abs(xz);
	float fade = smoothstep(kMeshHalfSize - kRimWidth - kGrainFadeWidth, kMeshHalfSize - kRimWidth, max(a.x, a.y));
	d.value = d.patches * 0.6 + mix(d.fields, 0.5, fade) * 0.4;
	return d;
}

// The land beyond the mesh, seen from afar: patches of meadow, darker wood
// and paler scree; the finer patches fade out where a pixel covers them.
// Returns the albedo, and in w a stand-in for the unseen relief's shading.
vec4 DistantLand(Detail d, float distance)
{
	float coarse = d.fields;
	float fine = mix(d.patches, 0.5, smoothstep(300.0, 900.0, distance));
	float n = coarse * 0.65 + fine * 0.35;
	vec3 albedo = mix(vec3(0.030, 0.050, 0.022), vec3(0.085, 0.100, 0.042), smoothstep(0.25, 0.6, n));
	albedo = mix(albedo, vec3(0.120, 0.110, 0.090), smoothstep(0.68, 0.85, n));
	return vec4(albedo, 0.75 + 0.5 * fine);
}

// Sun and sky light on the land, split into the key light's part (with the
// shadow of clouds and ridges) and the rest: sky light that the valleys'
// walls (low ground, the normal) and the darker detail spots partly hide,
// and a little light bounced off the land around. `height` is above the
// land's base.
vec3 DirectLight(vec3 albedo, vec3 normal, float shadow)
{
	return albedo * KeyColour() * (max(dot(normal, KeyDirection()), 0.0) * shadow);
}

vec3 IndirectLight(vec3 albedo, vec3 normal, float height, float detail)
{
	float open = (0.55 + 0.45 * normal.y) * (0.7 + 0.6 * detail) * mix(0.55, 1.0, smoothstep(0.0, 35.0, height));
	vec3 bounce = KeyColour() * 0.06 * (1.0 - normal.y);
	return albedo * (SkyAmbient() * open + bounce);
}

// The land at this pixel: its position from the view depth that the terrain
// pass's depth holds, its normal from the colour target, its materials, the key light less the
// `shadow` of clouds and ridges, the sky's light, then the air in front of
// it. The mesh's rim takes on the look of the ground beyond it.
vec3 LitLand(vec3 ray, float viewDepth, vec3 n, float shadow)
{
	float distance = DistanceAlong(ray, viewDepth);
	vec3 position = vCameraPos + ray * distance;
	float rim = RimShare(position.xz);
	Detail d = DetailAt(FacingPlane(position, n), position.xz, rim);
	vec4 distant = DistantLand(d, distance);
	float height = position.y - kLandBase;
	vec3 albedo = mix(TerrainAlbedo(height, n, d.value), distant.rgb, rim);
	float relief = mix(1.0, distant.w, rim);
	float detail = mix(d.value, 0.5, rim);
	height = mix(height, kDistantLevel - kLandBase, rim);

	vec3 through = AirTransmittance(ray, distance);
	vec3 direct = DirectLight(albedo, n, relief * shadow);
	vec3 indirect = IndirectLight(albedo, n, height, detail);
	return (direct + indirect) * through + HorizonRadiance(ray) * (1.0 - through);
}

// [SECTION] The sky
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

// [SECTION] The clouds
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

// [SECTION] The display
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
	float viewDepth = ViewDepthOf(depth);

	Clouds clouds = UpsampleClouds(land ? DepthLevel(viewDepth) : kNoLevel);
	vec3 colour;
	if (land) {
		colour = LitLand(ray, viewDepth, DecodeLandNormal(texelFetch(u_Scene, pixel, 0)), clouds.shadow);
	} else {
		// Below the horizon, beyond the land's skirt, the air hides the ground.
		colour = SkyRadiance(ray) + SunAndStars(ray);
	}
	colour = colour * (1.0 - clouds.opacity) + clouds.colour;

	fs_out_Color = vec4(ToDisplay(colour) + Dither(gl_FragCoord.xy), 1.0);
}
