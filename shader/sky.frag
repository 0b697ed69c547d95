#version 330
#name Sky FS
#header uniforms
// Composes the final image over the whole window. Every pixel takes one path:
// it finds the surface along its ray (the terrain mesh from the depth buffer;
// beyond the mesh, a ground plane that carries the land to the horizon; no
// surface for rays that rise), shades that surface, puts the air in front of
// it (the aerial perspective, which the cloud pass shares) and, where there is
// no surface, the sky with the sun disc and the stars. The quarter-size cloud
// buffer is then upsampled with depth-aware weights (no halos along ridges)
// and composed over it, and the result is exposed, tone mapped and sRGB coded.
// The time of day is recovered from u_vColorCloudBright, which is linear in it.
uniform sampler2D u_Cloud;
uniform sampler2D u_Scene;
uniform sampler2D u_Depth;
uniform vec2 u_vCloudRes;
uniform vec3 u_vColorCloudBright;
uniform vec3 u_vColorCloudDark;
in vec2 vs_TexCoord0;
in vec3 vs_WorldPos;
layout(location = 0) out vec4 fs_out_Color;

// Optical depth of the zenith: Rayleigh in the ratios of 1/wavelength^4 for
// 680, 550 and 440 nm, and a little grey Mie haze.
const vec3 kRayleigh = vec3(0.040, 0.094, 0.230);
const float kMie = 0.012;
const vec3 kExtinction = kRayleigh + kMie;
const float kViewPath = 2.0;  // air along a view ray, relative to the sun's
const float kMieForward = 0.76;
const float kSunIlluminance = 2.6;
const float kAirLight = 1.3;
const float kExposure = 1.0;
const float kCloudKeyLight = 0.2;  // the key light's share that clouds scatter

// The low air in front of the land: extinction per unit length at height 0,
// per channel (blue scattered most), thinning upward.
const vec3 kAirExtinction = vec3(0.0008, 0.0011, 0.0015);
const float kAirFalloff = 0.035;

// The ground beyond the mesh: a plane at kGroundLevel, or just below a camera
// that flies lower; the mesh fades into its colour over the last part of
// the depth range, so that no seam shows where the mesh ends.
const float kGroundLevel = 4.0;
const float kGroundBelowCamera = 8.0;
const float kNoSurface = 1e6;
const float kDistantFadeStart = 0.8;  // of the far depth
const float kFieldSize = 90.0;         // the distant land's patches

// The cloud pass's codes in the blue channel: for terrain texels
// kTerrainCode + kShadowLevels * depth level + shadow level, the depth level
// being kDepthLevelsPerOctave * log2(view depth / kNearestDepth); below
// kTerrainCode the ambient light of the clouds in front of the sky.
const float kTerrainCode = 8.0;
const float kShadowLevels = 12.0;
const float kAmbientLevels = 7.0;
const float kNearestDepth = 4.0;
const float kDepthLevelsPerOctave = 3.4;
const float kLightRange = 8.0;  // the light channel holds sqrt(light / kLightRange)
const float kNoLevel = -100.0;

struct Light {
	vec3 sun;             // direction toward the sun
	vec3 key;             // toward the key light: the sun, or the moon at night
	vec3 keyColour;       // its colour and strength at the ground
	vec3 cloudKeyColour;  // and at the clouds
	vec3 transmitted;     // share of the sunlight that reaches the ground
	vec3 airLow;          // sunlight reaching the air near the horizon
	vec3 airHigh;         // and high up
	vec3 ambient;         // sky light on an upward-facing surface
	float night;          // 0 by day, 1 at night
};

Light light;

// sin(2 pi turns) to about 0.001, cheaper than sin() on a software rasterizer.
float SinOfTurns(float turns)
{
	float x = fract(turns + 0.5) * 2.0 - 1.0;
	float y = 4.0 * x * (1.0 - abs(x));
	return y + 0.225 * (y * abs(y) - y);
}

// The sun's path: a great circle that peaks 58 degrees high at t = 0.35 and
// sets 70 degrees left of +z at t = 0.85; one day every 2 units of t.
vec3 SunDirection(float t)
{
	float turns = (t - 0.35) * 0.5;
	const vec3 noon = vec3(-0.1813, 0.8480, 0.4982);
	const vec3 setting = vec3(0.9397, 0.0, 0.3420);
	return SinOfTurns(turns + 0.25) * noon + SinOfTurns(turns) * setting;
}

// Relative length of the air column toward height y (sine of the elevation),
// about 40 at the horizon.
float AirMass(float y)
{
	y = max(y, 0.0);
	return 1.0 / (y + 0.025 / (1.0 + y * (11.0 + 60.0 * y)));
}

// Cornette-Shanks, scaled so that isotropic scattering is 1: the forward
// glow of the haze around the sun.
float MiePhase(float cosTheta)
{
	const float g = kMieForward;
	float r = inversesqrt(1.0 + g * g - 2.0 * g * cosTheta);
	return 1.5 * (1.0 - g * g) / (2.0 + g * g) * (1.0 + cosTheta * cosTheta) * r * r * r;
}

void SetUpLight()
{
	float t = (1.0 - u_vColorCloudBright.x / 1.2) / (1.0 - 0.94);
	light.sun = SunDirection(t);
	light.night = 1.0 - smoothstep(-0.25, 0.0, light.sun.y);
	// Extinction relative to a sun at the zenith, so that noon light is white.
	light.transmitted = exp(-kExtinction * (min(AirMass(light.sun.y), 18.0) - 1.0));
	float air = kAirLight * (1.0 - light.night);
	light.airLow = air * light.transmitted;
	light.airHigh = air * mix(light.transmitted, vec3(1.0), 0.7);
	// The clouds stay lit by the low sun a little longer than the ground.
	bool sunUp = light.sun.y >= -0.2;
	light.key = sunUp ? light.sun : -light.sun;
	vec3 moon = vec3(0.10, 0.13, 0.20) * smoothstep(-0.2, -0.35, light.sun.y);
	light.cloudKeyColour = sunUp ? kSunIlluminance * light.transmitted * smoothstep(-0.2, 0.0, light.sun.y) : moon;
	light.keyColour = sunUp ? light.cloudKeyColour * smoothstep(-0.08, 0.03, light.sun.y) : moon;
	// The sky's light on a surface facing up: mostly the blue of the high
	// sky, some of the horizon's, and the night sky's faint glow.
	light.ambient = light.airHigh * vec3(0.09, 0.16, 0.28) + light.airLow * vec3(0.08)
		+ vec3(0.004, 0.007, 0.014) * (1.0 - light.night * 0.7);
}

// Light scattered toward the eye along a ray that leaves the air, with the
// sunlight that reaches the air dimmed and reddened by its own path. Rays
// below the horizon see the horizon's colour: it is also the colour of the
// air in front of the land.
vec3 SkyRadiance(vec3 ray)
{
	float y = max(ray.y, 0.0);
	float mu = dot(ray, light.sun);
	vec3 depth = kExtinction * (AirMass(y) * kViewPath);
	vec3 scattering = (kRayleigh * (0.75 * (1.0 + mu * mu)) + kMie * MiePhase(mu)) / kExtinction;
	// Low air away from the sun is lit by the whole sky as much as by the
	// reddened sun: less warm there than toward the sun.
	vec3 lowAway = mix(light.airLow, vec3(dot(light.airLow, vec3(0.3, 0.5, 0.2))), 0.6) * 0.8 + light.airHigh * 0.08;
	vec3 low = mix(lowAway, light.airLow, 0.5 + 0.5 * mu);
	vec3 sky = mix(low, light.airHigh, sqrt(y)) * scattering * (1.0 - exp(-depth));
	// Blue twilight, and a night sky that is dark but not black.
	sky += vec3(0.010, 0.022, 0.060) * smoothstep(-0.3, -0.02, light.sun.y) * smoothstep(0.1, -0.1, light.sun.y);
	return sky + vec3(0.0015, 0.0025, 0.006) * (1.4 - y);
}

// A value in [0, 1) per lattice cell from a few float operations: integer
// multiplies cost several times as much on a software rasterizer.
float Hash(vec3 cell)
{
	vec3 p = fract(cell * 0.1031);
	p += dot(p, p.zyx + 31.32);
	return fract((p.x + p.y) * p.z);
}

// The same for a cell of a plane, in two thirds of the operations.
float Hash(vec2 cell)
{
	vec2 p = fract(cell * vec2(0.1031, 0.1030));
	p += dot(p, p.yx + 33.33);
	return fract(p.x * p.y);
}

float ValueNoise(vec2 p)
{
	vec2 cell = floor(p);
	vec2 f = p - cell;
	vec2 u = f * f * (3.0 - 2.0 * f);
	float a = Hash(cell);
	float b = Hash(cell + vec2(1.0, 0.0));
	float c = Hash(cell + vec2(0.0, 1.0));
	float d = Hash(cell + vec2(1.0, 1.0));
	return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// The land beyond the mesh, seen from afar: patches of meadow, darker wood
// and paler scree; the finer patches fade out where a pixel covers them.
// Returns the albedo, and in w a stand-in for the unseen relief's shading.
vec4 DistantLand(vec2 xz, float distance)
{
	float coarse = ValueNoise(xz * (1.0 / kFieldSize));
	float fine = ValueNoise(xz * (4.0 / kFieldSize) + 7.3);
	fine = mix(fine, 0.5, smoothstep(300.0, 900.0, distance));
	float n = coarse * 0.65 + fine * 0.35;
	vec3 albedo = mix(vec3(0.030, 0.050, 0.022), vec3(0.085, 0.100, 0.042), smoothstep(0.25, 0.6, n));
	albedo = mix(albedo, vec3(0.120, 0.110, 0.090), smoothstep(0.68, 0.85, n));
	return vec4(albedo, 0.75 + 0.5 * fine);
}

vec3 SunAndStars(vec3 ray)
{
	float mu = dot(ray, light.sun);
	vec3 colour = 40.0 * light.transmitted * smoothstep(0.99990, 0.99994, mu);
	// The moon, opposite the sun.
	colour += vec3(0.55, 0.6, 0.7) * smoothstep(0.99991, 0.99994, -mu) * light.night;
	// Stars: one in a few thousand cells of a fine grid of directions.
	float star = Hash(floor(ray * 900.0));
	colour += vec3(0.8, 0.85, 1.0) * smoothstep(0.9992, 1.0, star) * 2.0 * light.night * smoothstep(0.0, 0.15, ray.y);
	return colour;
}

// The aerial perspective, shared with the cloud pass: the share of each
// channel that crosses `distance` of air along `ray` from the camera, through
// air that thins exponentially with height.
vec3 AirTransmittance(vec3 ray, float distance)
{
	float ry = clamp(ray.y * distance * kAirFalloff, -30.0, 30.0);
	float column = abs(ry) > 1e-3 ? (1.0 - exp(-ry)) / ry : 1.0 - 0.5 * ry;
	return exp(-kAirExtinction * (exp(-kAirFalloff * vCameraPos.y) * distance * column));
}

// The view depth of a depth-buffer value, inverted from the projection
// itself (its depth terms are not the textbook ones).
float ViewDepthAt(float ndc)
{
	return (ndc * mProjection[3][3] - mProjection[3][2]) / (ndc * mProjection[2][3] - mProjection[2][2]);
}

float DepthLevel(float viewDepth)
{
	return log2(max(viewDepth, kNearestDepth) * (1.0 / kNearestDepth)) * kDepthLevelsPerOctave;
}

vec3 DecodeUpperHemisphere(vec2 e)
{
	e = e * 2.0 - 1.0;
	vec2 p = vec2(e.x + e.y, e.x - e.y) * 0.5;
	return normalize(vec3(p.x, 1.0 - abs(p.x) - abs(p.y), p.y));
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

// Sun and sky light on the land: the key light with the shadows of the
// clouds and the terrain, sky light that the valleys' walls (low ground, the
// normal) and the darker detail spots partly hide, and a little light
// bounced off the land around.
vec3 ShadeTerrain(vec3 albedo, vec3 normal, float height, float detail, float shadow)
{
	float sunlit = max(dot(normal, light.key), 0.0) * shadow;
	float open = (0.55 + 0.45 * normal.y) * (0.7 + 0.6 * detail) * mix(0.55, 1.0, smoothstep(0.0, 35.0, height));
	vec3 bounce = light.keyColour * 0.06 * (1.0 - normal.y);
	return albedo * (light.keyColour * sunlit + light.ambient * open + bounce);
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
	vec3 texels[9];
	texels[0] = texelFetchOffset(u_Cloud, centre, 0, ivec2(-1, -1)).rgb;
	texels[1] = texelFetchOffset(u_Cloud, centre, 0, ivec2(0, -1)).rgb;
	texels[2] = texelFetchOffset(u_Cloud, centre, 0, ivec2(1, -1)).rgb;
	texels[3] = texelFetchOffset(u_Cloud, centre, 0, ivec2(-1, 0)).rgb;
	texels[4] = texelFetch(u_Cloud, centre, 0).rgb;
	texels[5] = texelFetchOffset(u_Cloud, centre, 0, ivec2(1, 0)).rgb;
	texels[6] = texelFetchOffset(u_Cloud, centre, 0, ivec2(-1, 1)).rgb;
	texels[7] = texelFetchOffset(u_Cloud, centre, 0, ivec2(0, 1)).rgb;
	texels[8] = texelFetchOffset(u_Cloud, centre, 0, ivec2(1, 1)).rgb;
	for (int i = 0; i < 9; ++i) {
		vec3 texel = texels[i];
		// Terrain codes give depth levels 0 ... 19, sky codes level -1.
		float coded = texel.b * 255.0 - kTerrainCode;
		float texelLevel = floor(coded * (1.0 / kShadowLevels) + 0.5 / kShadowLevels);
		bool terrain = texelLevel >= 0.0;
		float likeness = clamp(2.5 - 0.5 * abs((terrain ? texelLevel : kNoLevel) - level), 0.0, 1.0);
		float weight = tentX[i % 3] * tentY[i / 3] * likeness + 1e-6;
		float ambient = terrain ? 0.7 : (coded + kTerrainCode) * (1.0 / kAmbientLevels);
		sum += weight * vec4(texel.r, texel.g * texel.g, texel.r * ambient, 1.0);
		shadow += terrain ? weight * vec2(coded - texelLevel * kShadowLevels, 1.0) : vec2(0.0);
	}
	sum.xyz /= sum.w;
	Clouds clouds;
	clouds.opacity = sum.x;
	clouds.shadow = shadow.y > 0.0 ? shadow.x / (shadow.y * (kShadowLevels - 1.0)) : 1.0;
	// Shadowed cloud takes the sky's light, greyed by the light between
	// clouds; the lit part takes the key light.
	vec3 skyLight = mix(light.ambient, vec3(dot(light.ambient, vec3(0.3, 0.5, 0.2))), 0.4) * 1.6;
	vec3 dark = mix(u_vColorCloudDark, vec3(dot(u_vColorCloudDark, vec3(0.3, 0.5, 0.2))), 0.6);
	clouds.colour = dark * skyLight * sum.z + u_vColorCloudBright * light.cloudKeyColour * (sum.y * kLightRange * kCloudKeyLight);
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
	c *= kExposure;
	float peak = max(max(c.r, c.g), max(c.b, 1e-6));
	float mapped = (peak * (2.51 * peak + 0.03)) / (peak * (2.43 * peak + 0.59) + 0.14);
	return EncodeSrgb(clamp(c * (mapped / peak), 0.0, 1.0));
}

void main(void)
{
	SetUpLight();
	vec3 ray = normalize(vs_WorldPos - vCameraPos);
	ivec2 pixel = ivec2(gl_FragCoord.xy);
	float depth = texelFetch(u_Depth, pixel, 0).r;
	bool onMesh = depth < 1.0;
	float viewDepth = ViewDepthAt(depth * 2.0 - 1.0);

	// The surface along the ray: the mesh, else the ground plane, else none.
	float groundLevel = min(kGroundLevel, vCameraPos.y - kGroundBelowCamera);
	float planeDistance = ray.y < -1e-5 ? (groundLevel - vCameraPos.y) / ray.y : kNoSurface;
	float distance = onMesh ? viewDepth / max(dot(ray, vCameraDir), 1e-4) : planeDistance;
	bool hasSurface = distance < kNoSurface;

	Clouds clouds = UpsampleClouds(onMesh ? DepthLevel(viewDepth) : kNoLevel);
	vec3 colour = SkyRadiance(ray);
	if (hasSurface) {
		vec3 surface = texelFetch(u_Scene, pixel, 0).rgb;
		vec3 normal = onMesh ? DecodeUpperHemisphere(surface.xy) : vec3(0.0, 1.0, 0.0);
		float detail = onMesh ? surface.z : 0.5;
		float height = vCameraPos.y + ray.y * distance;
		float distant = onMesh ? smoothstep(kDistantFadeStart, 1.0, viewDepth / ViewDepthAt(1.0)) : 1.0;
		vec4 land = DistantLand(vCameraPos.xz + ray.xz * distance, distance);
		vec3 albedo = mix(TerrainAlbedo(height, normal, detail), land.rgb, distant);
		normal = normalize(mix(normal, vec3(0.0, 1.0, 0.0), distant));
		vec3 lit = ShadeTerrain(albedo, normal, height, mix(detail, 0.5, distant), clouds.shadow * mix(1.0, land.w, distant));
		vec3 through = AirTransmittance(ray, distance);
		colour = lit * through + colour * (1.0 - through);
	} else {
		colour += SunAndStars(ray);
	}
	colour = colour * (1.0 - clouds.opacity) + clouds.colour;

	// A static dither hides the steps of the eight-bit gradients.
	float dither = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
	fs_out_Color = vec4(ToDisplay(colour) + dither / 255.0, 1.0);
}
