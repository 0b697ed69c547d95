#version 330
#name Clouds FS
#header uniforms
// Ray-marches the cloud slab between u_fPlanes.x and u_fPlanes.y at a quarter
// of the window's resolution. The target has no alpha, so the three channels
// carry what the sky pass needs to colour and composite the clouds:
//   red:   opacity, 1 - transmittance along the ray; against the sky it
//          includes the haze that hides distant clouds
//   green: light scattered toward the eye, for a key light of unit strength,
//          over kLightRange; premultiplied by opacity, so that filtering the
//          texture blends it correctly
//   blue:  0 where the ray reached the sky; where it met the terrain,
//          (8 + 12 * depth level + shadow level) / 255, with the depth level
//          the rounded kDepthLevelsPerOctave * log2(view depth / kNearestDepth)
//          (0 ... 19) and the shadow level the share of the key light that
//          the clouds let through to that ground point, in elevenths (0 ... 11)
// Each texel marches along the ray through the centre of the full-size depth
// texel (4x + 2, 4y + 2), so that the sky pass can match depths. Clouds behind
// the terrain count as much as the sky pass's fog hides the terrain, so that
// fogged terrain and the sky beside it show the same clouds.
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

// Steps start short at the near end of the span and grow by a fixed ratio:
// fine where clouds are near, coarse far away. The first ones also erode the
// shape with the detail noise, which longer steps would only blur away.
const int kDetailedSteps = 6;
const int kSteps = 20;
const float kFirstStep = 2.5;
const float kStepGrowth = 1.29;    // 20 steps then span about 1390 units
const int kShadowSteps = 3;
const float kFadeStart = 900.0;    // clouds thin out into the haze beyond this
const float kMarchLimit = 1500.0;
const float kHazeDistance = 1600.0;
const float kLightRange = 3.0;
const float kNearestDepth = 4.0;
const float kDepthLevelsPerOctave = 3.4;

// Set once per pixel by main.
float threshold;      // base-noise value above which the sky is cloudy
float profileTop;     // height fraction where the tops round off
vec3 baseScale;
float detailScale;
float extinction;     // per world unit at full density
vec3 ray;
vec3 toLight;
vec4 phases;          // see InScattered
float marchEnd;
float groundDistance;
float behindGround;   // weight of the clouds behind the terrain

// What the march has gathered so far.
float along;
float stepLength;
vec2 lod;             // levels of detail of the base and the detail noise
float transmittance = 1.0;
float light = 0.0;
float distanceSum = 0.0;

// sin(2 pi turns) to about 0.001, cheaper than sin() on a software rasterizer.
float SinOfTurns(float turns)
{
	float x = fract(turns + 0.5) * 2.0 - 1.0;
	float y = 4.0 * x * (1.0 - abs(x));
	return y + 0.225 * (y * abs(y) - y);
}

// The sun's path: a great circle that peaks 58 degrees high at t = 0.35 and
// sets 70 degrees left of +z at t = 0.85; one day every 2 units of t.
// Below the horizon the moon, opposite the sun, takes over as the key light.
vec3 SunDirection(float t)
{
	float turns = (t - 0.35) * 0.5;
	const vec3 noon = vec3(-0.1813, 0.8480, 0.4982);
	const vec3 setting = vec3(0.9397, 0.0, 0.3420);
	return SinOfTurns(turns + 0.25) * noon + SinOfTurns(turns) * setting;
}

vec3 KeyLightDirection(vec3 sun)
{
	return sun.y >= -0.2 ? sun : -sun;
}

// Fraction of cloud coverage: clear mornings, building through the
// afternoon, most overcast around midnight.
float Coverage(float t)
{
	return 0.32 + 0.28 * SinOfTurns((t - 0.65) * 0.5);
}

float HeightFraction(float y)
{
	return (y * u_vHighToVolume.x + u_vHighToVolume.y) * 0.5 + 0.5;
}

// Flat bases, rounded tops; zero outside the slab.
float HeightProfile(float hf)
{
	return clamp(hf * 10.0, 0.0, 1.0) * clamp((profileTop - hf) / (profileTop * 0.55), 0.0, 1.0);
}

float BaseShape(vec3 p, float hf, float level)
{
	float base = textureLod(u_Noise, p * baseScale + u_vWind1, level).r;
	// Coarser levels average the noise toward 0.5; widening them again keeps
	// clouds as dense far away as near.
	float lost = max(level - 1.0, 0.0);
	base = 0.5 + (base - 0.5) * (1.0 + lost * lost * 0.2);
	return base - threshold - (1.0 - HeightProfile(hf)) * 0.3;
}

// Density in [0, 1]: the base shape, eroded by finer noise when detailed,
// which makes wispy bottoms and billowing tops.
float Density(vec3 p, bool detailed)
{
	float hf = HeightFraction(p.y);
	float shape = BaseShape(p, hf, clamp(lod.x, 1.0, 4.0));
	float detail = detailed ? textureLod(u_Noise, p * detailScale + u_vWind2, clamp(lod.y, 0.0, 4.0)).r : 0.5;
	shape -= (detail - 0.45) * mix(0.14, 0.08, hf);
	return clamp(shape * 7.0, 0.0, 1.0);
}

float LightDensity(vec3 p, float level)
{
	return clamp(BaseShape(p, HeightFraction(p.y), level) * 7.0, 0.0, 1.0);
}

// Henyey-Greenstein, scaled so that isotropic scattering is 1.
float HenyeyGreenstein(float cosTheta, float g)
{
	float r = inversesqrt(1.0 + g * g - 2.0 * g * cosTheta);
	return (1.0 - g * g) * r * r * r;
}

// A strong forward lobe (silver linings toward the sun) and a weak backward
// one; spread < 1 widens both for the multiple-scattering octaves.
float Phase(float cosTheta, float spread)
{
	return mix(HenyeyGreenstein(cosTheta, 0.8 * spread), HenyeyGreenstein(cosTheta, -0.3 * spread), 0.3);
}

// Optical depth toward the light from p, from one smooth sample that stands
// for the 14 units in front of it.
float OpticalDepthToLight(vec3 p)
{
	return LightDensity(p + toLight * 5.0, 1.5) * 14.0 * extinction;
}

// Light scattered toward the eye at a point: Beer-Lambert toward the light,
// a powder term that darkens thin parts seen away from the light, and a few
// octaves that stand in for multiple scattering (less absorbed, wider lobe).
// Each octave is absorbed half as much as the one before. The phases of the
// three octaves are fixed along a ray: phases = (octave 0, octave 1 * 0.5,
// octave 2 * 0.25), and the powder weight is in phases.w.
float InScattered(float lightDepth, float density)
{
	float third = exp(-0.25 * lightDepth);
	float second = third * third;
	float powder = 2.0 * (lightDepth + density * 2.0);
	powder /= 1.0 + powder;
	return dot(vec3(second * second, second, third), phases.xyz) * mix(1.0, powder, phases.w);
}

// Takes up to `count` steps; stops at the end of the span or when opaque.
void March(int count, bool detailed)
{
	for (int i = 0; i < count; ++i) {
		if (along >= marchEnd || transmittance < 0.03)
			break;
		vec3 p = vCameraPos + ray * along;
		float density = Density(p, detailed) * clamp((kMarchLimit - along) / (kMarchLimit - kFadeStart), 0.0, 1.0);
		if (along > groundDistance)
			density *= behindGround;
		if (density > 0.0) {
			float scattered = InScattered(OpticalDepthToLight(p), density);
			float absorbed = transmittance * (1.0 - exp(-density * extinction * min(stepLength, marchEnd - along)));
			light += absorbed * scattered;
			distanceSum += absorbed * along;
			transmittance -= absorbed;
		}
		along += stepLength;
		stepLength *= kStepGrowth;
		lod += log2(kStepGrowth);
	}
}

// The view depth of the far clip, inverted from the projection itself (its
// depth terms are not the textbook ones).
float FarViewDepth()
{
	return (mProjection[3][3] - mProjection[3][2]) / (mProjection[2][3] - mProjection[2][2]);
}

// The sky pass's fog over the terrain (the same formula): the share of the
// sky's colour in front of a ground point.
float Fog(float distance, float viewDepth)
{
	const float density = 0.010;
	const float falloff = 0.07;
	float ry = ray.y * distance * falloff;
	float column = abs(ry) > 1e-3 ? (1.0 - exp(-ry)) / ry : 1.0;
	float amount = density * exp(-falloff * vCameraPos.y) * distance * column + distance * 0.0018;
	float f = clamp((viewDepth / FarViewDepth() - 0.5) / 0.48, 0.0, 1.0);
	return max(1.0 - exp(-amount), f * f * (3.0 - 2.0 * f));
}

// Per-pixel offset in [0, 1) that stays fixed between frames.
float Jitter(vec2 pixel)
{
	return fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715))));
}

// The ray parameters where it is inside the slab, [enter, leave]; empty when
// enter >= leave.
vec2 SlabInterval(vec3 origin, vec3 direction)
{
	if (abs(direction.y) < 1e-5)
		return (origin.y > u_fPlanes.x && origin.y < u_fPlanes.y) ? vec2(0.0, 1e9) : vec2(1.0, 0.0);
	vec2 hits = (u_fPlanes - origin.y) / direction.y;
	return vec2(max(min(hits.x, hits.y), 0.0), max(hits.x, hits.y));
}

// Share of the key light that reaches a ground point through the clouds.
float ShadowOnGround(vec3 ground, float jitter)
{
	if (toLight.y < 0.02)
		return 1.0;
	vec2 span = SlabInterval(ground, toLight);
	float segment = min(span.y - span.x, 240.0) / float(kShadowSteps);
	float depth = 0.0;
	for (int i = 0; i < kShadowSteps; ++i)
		depth += LightDensity(ground + toLight * (span.x + (float(i) + jitter) * segment), 3.0);
	return exp(-depth * segment * extinction * 0.6);
}

void main(void)
{
	float timeOfDay = u_vParameter.z;  // u_vParameter.y is 1 - t
	float coverage = clamp(Coverage(timeOfDay), 0.05, 0.95);
	threshold = 0.5 + (0.5 - coverage) * 0.26;
	profileTop = mix(0.55, 1.0, coverage);
	baseScale = vec3(1.0, 1.4, 1.0) * (u_vParameter.w * 0.3);
	detailScale = u_vParameter.w * 1.2;
	extinction = u_vParameter.x * 0.14;

	ivec2 depthSize = textureSize(u_Depth, 0);
	ivec2 texel = min(ivec2(gl_FragCoord.xy) * 4 + 2, depthSize - 1);
	float depth = texelFetch(u_Depth, texel, 0).r;
	vec2 ndc = (vec2(texel) + 0.5) / vec2(depthSize) * 2.0 - 1.0;
	vec4 onPlane = mInverseViewProjection * vec4(ndc, 0.0, 1.0);
	ray = normalize(onPlane.xyz / onPlane.w - vCameraPos);
	vec4 hit = mInverseViewProjection * vec4(ndc, depth * 2.0 - 1.0, 1.0);
	vec3 groundPoint = hit.xyz / hit.w;
	float viewDepth = dot(groundPoint - vCameraPos, vCameraDir);
	bool ground = depth < 1.0;
	groundDistance = ground ? length(groundPoint - vCameraPos) : 1e9;
	behindGround = ground ? Fog(groundDistance, viewDepth) : 1.0;

	toLight = KeyLightDirection(SunDirection(timeOfDay));
	float cosTheta = dot(ray, toLight);
	phases = vec4(Phase(cosTheta, 1.0), Phase(cosTheta, 0.5) * 0.5, Phase(cosTheta, 0.25) * 0.25, 0.5 - 0.5 * cosTheta);
	float jitter = Jitter(gl_FragCoord.xy);

	vec2 span = SlabInterval(vCameraPos, ray);
	marchEnd = min(span.y, span.x + kMarchLimit);
	if (behindGround < 0.01)
		marchEnd = min(marchEnd, groundDistance);
	// The steps depend on the distance from the span's start only, so that
	// neighbouring rays sample alike.
	stepLength = kFirstStep;
	along = span.x + stepLength * jitter;
	lod = log2(kFirstStep * 128.0 * vec2(baseScale.x, detailScale));
	March(kDetailedSteps, true);
	March(kSteps - kDetailedSteps, false);

	float opacity = 1.0 - transmittance;
	float code = 0.0;
	if (ground) {
		float level = clamp(floor(log2(max(viewDepth, kNearestDepth) / kNearestDepth) * kDepthLevelsPerOctave + 0.5), 0.0, 19.0);
		float shadow = ShadowOnGround(groundPoint, jitter);
		code = 8.0 + level * 12.0 + clamp(floor(shadow * 11.0 + jitter), 0.0, 11.0);
	} else if (opacity > 0.0) {
		// Seen against the sky, haze fading a cloud into the sky's colour is
		// the same as making it more transparent.
		float clear = exp(-distanceSum / opacity / kHazeDistance);
		opacity *= clear;
		light *= clear;
	}
	fs_out_Color = vec4(opacity, light / kLightRange, code / 255.0, 1.0);
}
