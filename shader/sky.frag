#version 330
#name Sky FS
#header uniforms
// Composes the final image over the whole window:
//   - the sky: single-scattering atmosphere lit by the sun (the moon at
//     night), with the sun disc, a haze band below the horizon and stars;
//   - the terrain: rebuilt from the depth buffer and the normal and detail
//     terms that the terrain pass wrote, coloured by height and slope, lit by
//     the sun and the sky, shadowed by the clouds, fogged into the sky colour;
//   - the clouds: the quarter-size cloud buffer upsampled with depth-aware
//     weights (no halos along ridges) and coloured.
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

const vec3 kRayleigh = vec3(0.020, 0.070, 0.230);  // optical depth of the zenith
const float kMie = 0.010;
const vec3 kExtinction = kRayleigh + kMie;
const float kViewPath = 2.0;  // air along a view ray, relative to the sun's
const float kSunIlluminance = 2.4;
const float kAirLight = 1.3;
const float kSkyViewDepth = 1e4;  // the view depth given to sky pixels
// The cloud pass's terrain codes: depth levels of
// kDepthLevelsPerOctave * log2(view depth / kNearestDepth), and shadow levels.
const float kNearestDepth = 4.0;
const float kDepthLevelsPerOctave = 3.4;
const int kShadowLevels = 12;
const float kLightRange = 3.0;   // the cloud pass's scale of its light channel

struct Light {
	vec3 sun;          // direction toward the sun
	vec3 key;          // direction toward the key light: the sun, or the moon at night
	vec3 keyColour;    // its colour and strength at the ground
	vec3 cloudKeyColour;  // and at the clouds
	vec3 transmitted;  // share of the sunlight that reaches the ground
	vec3 airLow;       // sunlight reaching the air near the horizon
	vec3 airHigh;      // and high up
	vec3 ambient;      // sky light on an upward-facing surface
	float night;       // 0 by day, 1 at night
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

// Henyey-Greenstein, scaled so that isotropic scattering is 1.
float HenyeyGreenstein(float cosTheta, float g)
{
	float r = inversesqrt(1.0 + g * g - 2.0 * g * cosTheta);
	return (1.0 - g * g) * r * r * r;
}

// Light scattered toward the eye along a ray that leaves the air, with the
// sunlight that reaches the air dimmed and reddened by its own path.
vec3 SkyRadiance(vec3 ray)
{
	float y = max(ray.y, 0.0);
	float mu = dot(ray, light.sun);
	vec3 depth = kExtinction * (AirMass(y) * kViewPath);
	vec3 scattering = (kRayleigh * (0.75 * (1.0 + mu * mu)) + kMie * HenyeyGreenstein(mu, 0.7)) / kExtinction;
	// Low air away from the sun is lit by the whole sky as much as by the
	// reddened sun: less warm there than toward the sun.
	vec3 lowAway = mix(light.airLow, vec3(dot(light.airLow, vec3(0.3, 0.5, 0.2))), 0.6) * 0.8 + light.airHigh * 0.08;
	vec3 low = mix(lowAway, light.airLow, 0.5 + 0.5 * mu);
	vec3 sky = mix(low, light.airHigh, sqrt(y)) * scattering * (1.0 - exp(-depth));
	// Blue twilight and a faint night sky, brighter toward the horizon.
	float horizon = 1.0 - y;
	sky += vec3(0.010, 0.022, 0.060) * smoothstep(-0.3, -0.02, light.sun.y) * smoothstep(0.1, -0.1, light.sun.y);
	sky += vec3(0.006, 0.010, 0.024) * (0.6 + 0.8 * horizon * horizon);
	// Below the horizon: haze over the unseen land, lit by the sky and a
	// little by the sun, darkening downward.
	vec3 haze = light.ambient * 0.55 + light.keyColour * 0.04 + sky * 0.15;
	return mix(sky, haze, smoothstep(0.0, -0.15, ray.y));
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
	if (light.sun.y >= -0.2) {
		light.key = light.sun;
		light.cloudKeyColour = kSunIlluminance * light.transmitted * smoothstep(-0.2, 0.0, light.sun.y);
		light.keyColour = light.cloudKeyColour * smoothstep(-0.08, 0.03, light.sun.y);
	} else {
		light.key = -light.sun;
		light.keyColour = vec3(0.15, 0.19, 0.28) * smoothstep(-0.2, -0.35, light.sun.y);
		light.cloudKeyColour = light.keyColour;
	}
	// The sky's light on a surface facing up: mostly the blue of the high
	// sky, some of the horizon's, and the night sky's glow.
	light.ambient = light.airHigh * vec3(0.10, 0.20, 0.38) + light.airLow * vec3(0.10)
		+ vec3(0.012, 0.020, 0.040) * (1.0 - light.night * 0.6);
}

vec3 SunAndStars(vec3 ray)
{
	float mu = dot(ray, light.sun);
	float disc = smoothstep(0.99990, 0.99994, mu);
	float aboveHorizon = smoothstep(-0.004, 0.004, ray.y);
	vec3 colour = 40.0 * light.transmitted * disc;
	// The moon, opposite the sun.
	float moon = smoothstep(0.99991, 0.99994, -mu);
	colour += vec3(0.55, 0.6, 0.7) * moon * light.night;
	// Stars: one in a few thousand cells of a fine grid of directions.
	vec3 cell = floor(ray * 900.0);
	uvec3 c = uvec3(ivec3(cell));
	uint h = c.x * 0x8da6b343u ^ c.y * 0xd8163841u ^ c.z * 0xcb1ab31fu;
	h = (h ^ (h >> 15)) * 0x2c1b3c6du;
	h ^= h >> 13;
	float star = float(h & 0xffffu) * (1.0 / 65535.0);
	colour += vec3(0.8, 0.85, 1.0) * smoothstep(0.9992, 1.0, star) * 2.0 * light.night * smoothstep(0.0, 0.15, ray.y);
	return colour * aboveHorizon;
}

// The view depth of a depth-buffer value, inverted from the projection
// itself (its depth terms are not the textbook ones).
float ViewDepthAt(float ndc)
{
	return (ndc * mProjection[3][3] - mProjection[3][2]) / (ndc * mProjection[2][3] - mProjection[2][2]);
}

float ViewDepth(float depth)
{
	return depth < 1.0 ? ViewDepthAt(depth * 2.0 - 1.0) : kSkyViewDepth;
}

vec3 DecodeUpperHemisphere(vec2 e)
{
	e = e * 2.0 - 1.0;
	vec2 p = vec2(e.x + e.y, e.x - e.y) * 0.5;
	return normalize(vec3(p.x, 1.0 - abs(p.x) - abs(p.y), p.y));
}

vec3 TerrainAlbedo(vec3 position, vec3 normal, float detail)
{
	float slope = 1.0 - normal.y;
	vec3 grass = mix(vec3(0.060, 0.100, 0.030), vec3(0.130, 0.120, 0.055), smoothstep(0.35, 0.75, detail));
	grass = mix(grass, vec3(0.090, 0.085, 0.060), smoothstep(25.0, 45.0, position.y + detail * 10.0));
	vec3 rock = mix(vec3(0.110, 0.095, 0.080), vec3(0.210, 0.185, 0.150), detail);
	vec3 albedo = mix(grass, rock, smoothstep(0.30, 0.36, slope + (detail - 0.5) * 0.12));
	float snow = smoothstep(38.0, 48.0, position.y + detail * 10.0) * smoothstep(0.45, 0.25, slope + (0.5 - detail) * 0.15);
	return mix(albedo, vec3(0.80, 0.83, 0.88), snow);
}

vec3 ShadeTerrain(vec3 position, vec3 normal, float detail, float cloudShadow)
{
	vec3 albedo = TerrainAlbedo(position, normal, detail);
	float sunlit = max(dot(normal, light.key), 0.0) * cloudShadow;
	vec3 sky = mix(light.ambient, vec3(dot(light.ambient, vec3(0.3, 0.5, 0.2))), 0.5) * (0.75 + 0.5 * normal.y);
	vec3 bounce = light.keyColour * 0.08 * (1.0 - normal.y);
	return albedo * (light.keyColour * sunlit + sky + bounce);
}

// Share of the sky colour in front of a point: thin haze everywhere, denser
// air in the valleys, and all of it at the far clip so that the terrain ends
// in the sky's own colour. The cloud pass uses the same formula.
float Fog(vec3 ray, float distance, float viewDepth, float farDepth)
{
	const float density = 0.010;
	const float falloff = 0.07;
	float ry = ray.y * distance * falloff;
	float column = abs(ry) > 1e-3 ? (1.0 - exp(-ry)) / ry : 1.0;
	float amount = density * exp(-falloff * vCameraPos.y) * distance * column + distance * 0.0018;
	float f = clamp((viewDepth / farDepth - 0.5) / 0.48, 0.0, 1.0);
	return max(1.0 - exp(-amount), f * f * (3.0 - 2.0 * f));
}

vec3 Tonemap(vec3 c)
{
	c = (c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14);
	return sqrt(clamp(c, 0.0, 1.0));
}

void main(void)
{
	SetUpLight();
	vec3 ray = normalize(vs_WorldPos - vCameraPos);
	float depth = texture(u_Depth, vs_TexCoord0).r;
	float viewDepth = ViewDepth(depth);
	bool ground = depth < 1.0;
	float rayDistance = viewDepth / max(dot(ray, vCameraDir), 1e-4);
	float farDepth = ViewDepthAt(1.0);
	float fog = ground ? Fog(ray, rayDistance, viewDepth, farDepth) : 1.0;

	// Upsampling of the quarter-size clouds: a tent filter over the 3 x 3
	// texels around this pixel (the same as four bilinear taps half a texel
	// apart), which also evens out the march's jitter, with depth-aware
	// weights: cut down where a texel saw the sky and this pixel the terrain,
	// or the other way round, or terrain at another depth; unless what they
	// saw is fogged alike, which shows the same clouds (the cloud pass counts
	// clouds behind the terrain as much as the fog hides them).
	vec2 low = gl_FragCoord.xy * 0.25 - 0.5;
	ivec2 nearest = ivec2(floor(low + 0.5));
	vec2 t = low - vec2(nearest);
	vec3 tentX = vec3(0.25 - 0.5 * t.x, 0.5, 0.25 + 0.5 * t.x);
	vec3 tentY = vec3(0.25 - 0.5 * t.y, 0.5, 0.25 + 0.5 * t.y);
	ivec2 last = ivec2(u_vCloudRes) - 1;
	float level = ground ? log2(max(viewDepth, kNearestDepth) / kNearestDepth) * kDepthLevelsPerOctave : -100.0;
	// Depth levels between which the far clip's fog sets in (see Fog).
	vec2 fogLevels = log2(farDepth * vec2(0.5, 0.98) / kNearestDepth) * kDepthLevelsPerOctave;
	float weightSum = 0.0;
	vec2 cloud = vec2(0.0);  // opacity, light
	float shadowSum = 0.0;
	float shadowWeight = 0.0;
	for (int i = 0; i < 9; ++i) {
		ivec2 offset = ivec2(i % 3, i / 3);
		vec3 texel = texelFetch(u_Cloud, clamp(nearest + offset - 1, ivec2(0), last), 0).rgb;
		int code = int(texel.b * 255.0 + 0.5);
		float texelLevel = code >= 8 ? float((code - 8) / kShadowLevels) : -100.0;
		float texelFog = code >= 8 ? clamp((texelLevel - fogLevels.x) / (fogLevels.y - fogLevels.x), 0.0, 1.0) : 1.0;
		float apart = max(abs(texelLevel - level) - 1.5, 0.0);
		float likeness = max(1.0 / (1.0 + apart * apart * 4.0), min(fog, texelFog));
		float weight = tentX[offset.x] * tentY[offset.y] * likeness + 1e-6;
		weightSum += weight;
		cloud += weight * texel.rg;
		if (code >= 8) {
			shadowSum += weight * float((code - 8) % kShadowLevels);
			shadowWeight += weight;
		}
	}
	cloud /= weightSum;
	float opacity = cloud.x;
	float cloudLight = cloud.y * kLightRange;  // premultiplied by opacity
	float cloudShadow = shadowWeight > 0.0 ? shadowSum / (shadowWeight * float(kShadowLevels - 1)) : 1.0;

	vec3 skyColour = SkyRadiance(ray);
	vec3 colour;
	if (ground) {
		vec3 surface = texture(u_Scene, vs_TexCoord0).rgb;
		vec3 position = vCameraPos + ray * rayDistance;
		vec3 terrain = ShadeTerrain(position, DecodeUpperHemisphere(surface.xy), surface.z, cloudShadow);
		colour = mix(terrain, skyColour, fog);
	} else {
		colour = skyColour + SunAndStars(ray);
	}

	// Shadowed cloud takes the sky's light, greyed by the light between
	// clouds; the lit part takes the key light.
	vec3 cloudAmbient = mix(light.ambient, vec3(dot(light.ambient, vec3(0.3, 0.5, 0.2))), 0.5);
	vec3 dark = mix(u_vColorCloudDark, vec3(dot(u_vColorCloudDark, vec3(0.3, 0.5, 0.2))), 0.6);
	colour = colour * (1.0 - opacity) + dark * cloudAmbient * opacity + u_vColorCloudBright * light.cloudKeyColour * (cloudLight * 0.4);

	// A static dither hides the steps of the eight-bit gradients.
	float dither = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
	fs_out_Color = vec4(Tonemap(colour) + dither / 255.0, 1.0);
}
