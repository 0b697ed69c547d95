#version 330
#name Clouds FS
#header uniforms
#header shared
// Ray-marches the cloud slab between u_fPlanes.x and u_fPlanes.y for a
// quarter of the cloud texels (the cloud buffer is a quarter of the window's
// size): march texel (x, y) stands for cloud texel (2x, 2y) + u_vMarch.yz,
// one texel of each 2 x 2 block, another in each frame. The march has two
// phases: a cheap search with the base noise alone for the first cloud along
// the ray, refined to where the cloud begins, then the lit march from there
// in steps sized to the distance. The blend pass (cloud_blend.frag) fills in
// the other texels and blends with the previous frames. One float target:
//   red:   opacity, 1 - transmittance along the ray, less the share that the
//          air in front of the clouds hides (the aerial perspective)
//   green: sqrt(light / kLightRange), the light of the key light scattered
//          toward the eye, premultiplied by opacity
//   blue:  the share of sky light on the clouds, which grows with height in
//          them, and the depth level of the ground the ray meets
//          (PackAmbientAndLevel)
//   alpha: the clouds' mean distance along the ray (where the blend pass
//          finds them in the previous frame) and the share of the key light
//          that the clouds and the terrain let through to the ground the ray
//          meets (PackDistanceAndShadow)
// Each texel marches along the ray through the centre of its full-size
// depth texel (PixelOfCloudTexel), so that the sky pass can match depths,
// and starts its steps at one of four phases in a 2 x 2 pattern of march
// texels (see PatternPhase and MarchPhase). The phases also move on every
// frame, and the blend pass averages frames: one march per block and
// frame, the look of many.
uniform sampler3D u_Noise;
uniform sampler2D u_Depth;
uniform vec4 u_vMarch;  // the march's phase offset, the marched texel's place in its 2 x 2 block, the frame's phase offset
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

// Step i (plus the pixel's phase) lies at kFirstStep * (g^i - 1) / (g - 1)
// from where the ray enters the slab: fine where clouds are near, coarse far
// away, and the same heights are never sampled by all rays of one elevation.
const float kFirstStep = 2.5;
const float kStepGrowth = 1.25;
const int kSearchSteps = 22;      // cover about 2500 units
const int kLitSteps = 8;
// The search's last step is halved kRefineSteps times to find where the
// cloud begins; lit steps are then kLitStepPerUnit of the distance, within
// [kLitStepMin, kLitStepMax], and never longer than the search's step.
const int kRefineSteps = 3;
const float kLitStepPerUnit = 0.012;
const float kLitStepMin = 5.0;
const float kLitStepMax = 24.0;
const float kSearchMargin = 0.04;  // the search also stops just outside a cloud
const float kFadeStart = 900.0;   // clouds thin out into the haze beyond this
const float kMarchLimit = 1500.0;
const int kShadowSteps = 3;
const float kGroundShadowLevel = 4.5;     // the noise's level of detail for the clouds' shadows
const float kGroundShadowOpacity = 0.15;  // of the clouds' own extinction
const float kVolumeTexels = 128.0;

// Set once per pixel by main.
float threshold;      // base-noise value above which the sky is cloudy
float profileTop;     // height fraction where the tops round off
vec3 baseScale;
float detailScale;
float extinction;     // per world unit at full density
vec3 ray;
vec3 toLight;
vec4 phases;          // see InScattered

// Where the march is: the distance along the ray, the length of the step
// from there and the base noise's level of detail for that step (a fixed
// share of the step's length, so it grows by a fixed amount per step).
float along;
float stepLength;
float level;

float HeightFraction(float y)
{
	return (y * u_vHighToVolume.x + u_vHighToVolume.y) * 0.5 + 0.5;
}

// Flat bases that rise fast, tops that round off; zero outside the slab.
float HeightProfile(float hf)
{
	float top = clamp(hf / profileTop, 0.0, 1.0);
	return clamp(hf * 12.0, 0.0, 1.0) * (1.0 - top * top);
}

// The base shape: positive inside a cloud. Coarser levels average the noise
// toward 0.5; widening them again (within limits) keeps far clouds as dense
// as near ones.
float BaseShape(vec3 p, float hf, float level)
{
	float base = textureLod(u_Noise, p * baseScale + u_vWind1, level).r;
	float lost = clamp(level - 1.0, 0.0, 3.0);
	base = 0.5 + (base - 0.5) * (1.0 + lost * 0.25);
	return base - threshold - (1.0 - HeightProfile(hf)) * 0.32;
}

// The detail noise eats the base shape's edges: wispy at the base, billowing
// (1 - |2n - 1|) toward the top; it fades out where the pixel is wider than
// its period.
float Erosion(vec3 p, float hf, float level)
{
	float n = textureLod(u_Noise, p * detailScale + u_vWind2, level).r;
	float shaped = mix(n, 1.0 - abs(2.0 * n - 1.0), clamp(hf * 1.6, 0.0, 1.0));
	return (shaped - 0.4) * 0.18 * clamp(5.0 - level, 0.0, 1.0);
}

float Density(float shape)
{
	return clamp(shape * 3.5, 0.0, 1.0);
}

// Henyey-Greenstein, scaled so that isotropic scattering is 1.
float HenyeyGreenstein(float cosTheta, float g)
{
	float r = inversesqrt(1.0 + g * g - 2.0 * g * cosTheta);
	return (1.0 - g * g) * r * r * r;
}

// A forward lobe (silver linings toward the sun) and a weak backward one;
// spread < 1 widens both for the multiple-scattering octaves.
float Phase(float cosTheta, float spread)
{
	return mix(HenyeyGreenstein(cosTheta, 0.6 * spread), HenyeyGreenstein(cosTheta, -0.25 * spread), 0.3);
}

// Optical depth toward the light from p: two samples at growing distances,
// each standing for the stretch around it (0 ... 8 and 8 ... 32 units, about
// a cloud's depth, so that the bases of deep clouds go dark), the further
// one coarser.
float OpticalDepthToLight(vec3 p, float level)
{
	vec3 near = p + toLight * 4.0;
	vec3 far = p + toLight * 18.0;
	float depth = Density(BaseShape(near, HeightFraction(near.y), level + 1.0)) * 8.0
		+ Density(BaseShape(far, HeightFraction(far.y), level + 2.0)) * 24.0;
	return depth * extinction;
}

// Light scattered toward the eye at a point: Beer-Lambert toward the light,
// a powder term that darkens thin parts seen away from the light, and a few
// octaves that stand in for multiple scattering (less absorbed, wider lobe).
// The phases of the three octaves are fixed along a ray: phases = (octave 0,
// octave 1 * 0.5, octave 2 * 0.25), and the powder weight is in phases.w.
float InScattered(float lightDepth, float density)
{
	float third = exp(-0.25 * lightDepth);
	float second = third * third;
	float powder = 2.0 * (lightDepth + density * 2.0);
	powder /= 1.0 + powder;
	return dot(vec3(second * second, second, third), phases.xyz) * mix(1.0, powder, phases.w);
}

float Mean(vec3 v)
{
	return (v.x + v.y + v.z) * (1.0 / 3.0);
}

// The phase of the texel's cloud steps, in step indices: the pattern's,
// moved by up to an eighth by a hash of the cloud texel and by the frame's
// offset.
// Without the noise, rays of one phase find or miss a thin cloud together
// over whole runs of texels, and the ends of those runs come out as stair
// steps along distant edges; a regular noise (interleaved gradient noise)
// shows as a brick pattern in thin clouds instead.
float MarchPhase(vec2 pixel, float patternPhase)
{
	float noise = Hash(floor(pixel));
	return fract(patternPhase + (noise - 0.5) * 0.25 + u_vMarch.x);
}

// Places the march at step `phase` from the slab's entry: steps then follow
// at kFirstStep * (g^(i + phase) - 1) / (g - 1).
void StartMarch(float enter, float phase)
{
	float growth = exp2(phase * log2(kStepGrowth));
	along = enter + kFirstStep * (growth - 1.0) / (kStepGrowth - 1.0);
	stepLength = kFirstStep * growth;
	// The noise's texels across a third of the step. The volume's sampler
	// takes the nearest mip level, so the level is dithered by the phase:
	// averaged over frames, the switch from one level to the next is a
	// blend, not a line across the clouds where it happens.
	level = log2(stepLength * 0.35 * baseScale.x * kVolumeTexels) + phase - 0.5;
}

void Advance()
{
	along += stepLength;
	stepLength *= kStepGrowth;
	level += log2(kStepGrowth);
}

void StepBack()
{
	stepLength *= 1.0 / kStepGrowth;
	along -= stepLength;
	level -= log2(kStepGrowth);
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

// Share of the key light that reaches a ground point through the clouds:
// from a coarse level of the noise and well short of the clouds' full
// opacity, so that a shadow's edge is soft over several texels; a sharp one
// comes out of the upsampling as a staircase at the texels' pitch. `steps`
// is kShadowSteps, or 0 where there is no ground: a loop whose length the
// compiler cannot know is not unrolled, and a software rasterizer leaves
// it as soon as a whole block of texels is done, where an unrolled loop or a
// branch costs every texel all of it.
float ShadowOnGround(vec3 ground, float jitter, int steps)
{
	steps = toLight.y < 0.02 ? 0 : steps;
	vec2 span = SlabInterval(ground, toLight);
	float segment = min(span.y - span.x, 240.0) / float(kShadowSteps);
	float depth = 0.0;
	for (int i = 0; i < steps; ++i) {
		vec3 p = ground + toLight * (span.x + (float(i) + jitter) * segment);
		depth += Density(BaseShape(p, HeightFraction(p.y), kGroundShadowLevel));
	}
	return exp(-depth * segment * extinction * kGroundShadowOpacity);
}

// [SECTION] The terrain's shadow
// The terrain's own shadow: steps toward the key light over kTerrainShadowReach
// units, each compared with the depth buffer; a surface in front of a step,
// by less than kOccluderThickness, blocks the light, fully once it is in
// front by kPenumbraPerUnit of the step's distance: the farther the occluder,
// the softer the shadow's edge. Occluders count less the farther along the
// steps they stand, so a long shadow fades out before the steps' reach ends:
// ended sharply, its far end fell on the steps of the texel's phase and came
// out as a staircase at the texels' pitch.
const int kTerrainShadowSteps = 6;
const float kTerrainShadowReach = 45.0;
const float kOccluderThickness = 30.0;
const float kPenumbraPerUnit = 0.3;

// Share of the key light that the terrain lets through to a ground point at
// `viewDepth`: screen-space steps toward the light, spaced more closely near
// the point, where small ridges cast their shadows. `steps` is
// kTerrainShadowSteps, or 0 where there is no ground: a loop whose length
// the compiler cannot know is not unrolled, and a software rasterizer leaves
// it as soon as a whole block of texels is done.
float TerrainShadow(vec3 ground, float viewDepth, float phase, int steps)
{
	vec3 toLight = KeyDirection();
	float bias = 0.3 + viewDepth * 0.01;
	float lit = 1.0;
	// Position and view depth are linear along the steps: project the ground
	// point and the direction once.
	vec4 clipAtGround = mViewProjection * vec4(ground, 1.0);
	vec4 clipPerUnit = mViewProjection * vec4(toLight, 0.0);
	float depthPerUnit = dot(toLight, vCameraDir);
	for (int i = 0; i < steps; ++i) {
		float t = (float(i) + phase + 0.5) / float(kTerrainShadowSteps);
		float reach = 0.5 + kTerrainShadowReach * t * t;
		vec4 clip = clipAtGround + clipPerUnit * reach;
		vec2 ndc = clip.xy / clip.w;
		float depth = textureLod(u_Depth, ndc * 0.5 + 0.5, 0.0).r;
		float inFront = viewDepth + depthPerUnit * reach - ViewDepthOf(depth);
		bool onScreen = clip.w > 0.0 && abs(ndc.x) < 1.0 && abs(ndc.y) < 1.0 && depth < 1.0;
		float blocked = smoothstep(bias, bias + kPenumbraPerUnit * reach, inFront) * step(inFront, kOccluderThickness)
			* (1.0 - t * t);
		lit = min(lit, onScreen ? 1.0 - blocked : 1.0);
	}
	return lit;
}

// The ground point whose terrain shadow a cloud texel finds in a frame: the ground
// seen through one of the texel's 4 x 4 pixels, another in every frame (the
// frame's phase `frame` picks it), so that averaged over frames a shadow's
// edge is a ramp across the texel and not a step at its pitch. A pixel that
// sees other ground (beyond a ridge) leaves the texel's own point
// (`texelGround`: position, view depth). Returns position and view depth.
vec4 ShadowGround(ivec2 cloudTexel, vec4 texelGround, float frame)
{
	ivec2 depthSize = textureSize(u_Depth, 0);
	ivec2 pixel = min(cloudTexel * 4 + ivec2(floor(fract(frame * 4.0) * 4.0), floor(frame * 4.0)), depthSize - 1);
	float depth = texelFetch(u_Depth, pixel, 0).r;
	float pixelDepth = ViewDepthOf(depth);
	vec3 toPixel = RayThroughPixel(pixel, depthSize);
	bool sameGround = depth < 1.0 && abs(DepthLevel(pixelDepth) - DepthLevel(texelGround.w)) < 0.5;
	return sameGround ? vec4(vCameraPos + toPixel * DistanceAlong(toPixel, pixelDepth), pixelDepth) : texelGround;
}

// Moves the march to the step before the first one whose coarse base shape
// is (nearly) cloud, or to `end` when the ray meets none. One fetch per step.
void SearchFirstCloud(float end)
{
	for (int i = 0; i < kSearchSteps; ++i) {
		if (along >= end)
			return;
		vec3 p = vCameraPos + ray * along;
		if (BaseShape(p, HeightFraction(p.y), level + 0.5) > -kSearchMargin) {
			if (i > 0)
				StepBack();
			return;
		}
		Advance();
	}
	along = end;
}

// The search leaves the march at the last step outside the cloud, which at a
// distance can be tens of units long: where a cloud begins would then
// depend on the pixel's phase, and a single step would take a cloud edge
// from clear to opaque, so that distant edges came out in blocks of the
// 2 x 2 phase pattern. Halving that step finds the edge to within an eighth
// of it; the lit march starts there, its first sample placed by the phase
// within the first half step, with steps sized to the distance.
void RefineEntry(float phase, float end)
{
	float outside = along;
	float inside = along + stepLength;
	for (int i = 0; i < kRefineSteps; ++i) {
		float middle = 0.5 * (outside + inside);
		vec3 p = vCameraPos + ray * middle;
		bool cloudy = BaseShape(p, HeightFraction(p.y), level + 0.5) > -kSearchMargin;
		inside = cloudy ? middle : inside;
		outside = cloudy ? outside : middle;
	}
	// A ray that met no cloud stays at the end, so the lit march takes no step.
	bool found = along < end;
	float litStep = found ? min(stepLength, clamp(outside * kLitStepPerUnit, kLitStepMin, kLitStepMax)) : stepLength;
	level += log2(litStep / stepLength);
	stepLength = litStep;
	along = found ? outside - 0.5 * phase * litStep : along;
}

void main(void)
{
	float coverage = CloudCoverage();
	threshold = 0.5 + (0.5 - coverage) * 0.2;
	profileTop = mix(0.55, 1.0, coverage);
	baseScale = CloudBaseScale(u_vParameter.w);
	detailScale = u_vParameter.w * 1.2;
	extinction = u_vParameter.x * 0.14;

	ivec2 depthSize = textureSize(u_Depth, 0);
	ivec2 cloudTexel = min(ivec2(gl_FragCoord.xy) * 2 + ivec2(u_vMarch.yz), max(depthSize / 4, 1) - 1);
	ivec2 pixel = PixelOfCloudTexel(cloudTexel, depthSize);
	float depth = texelFetch(u_Depth, pixel, 0).r;
	ray = RayThroughPixel(pixel, depthSize);
	// The ground: the land and its skirt; the rest is sky.
	bool ground = depth < 1.0;
	float viewDepth = ground ? ViewDepthOf(depth) : kDepthFar;
	float groundDistance = DistanceAlong(ray, viewDepth);
	vec3 groundPoint = vCameraPos + ray * groundDistance;

	toLight = KeyDirection();
	float cosTheta = dot(ray, toLight);
	phases = vec4(Phase(cosTheta, 1.0), Phase(cosTheta, 0.5) * 0.5, Phase(cosTheta, 0.25) * 0.25, 0.5 - 0.5 * cosTheta);
	float phase = PatternPhase(gl_FragCoord.xy);  // neighbouring march texels differ
	float marchPhase = MarchPhase(vec2(cloudTexel), phase);

	vec2 span = SlabInterval(vCameraPos, ray);
	float marchEnd = min(min(span.y, span.x + kMarchLimit), groundDistance);

	StartMarch(span.x, marchPhase);
	SearchFirstCloud(marchEnd);
	RefineEntry(marchPhase, marchEnd);
	float detailLevels = log2(detailScale / baseScale.x);
	float transmittance = 1.0;
	float light = 0.0;
	float ambient = 0.0;
	float distanceSum = 0.0;
	for (int i = 0; i < kLitSteps; ++i) {
		if (along >= marchEnd || transmittance < 0.03)
			break;
		float covered = min(stepLength, marchEnd - along);
		// The middle of the step stands for all of it.
		vec3 p = vCameraPos + ray * (along + 0.5 * covered);
		float hf = HeightFraction(p.y);
		float shape = BaseShape(p, hf, level) - Erosion(p, hf, level + detailLevels);
		float density = Density(shape) * clamp((kMarchLimit - along) / (kMarchLimit - kFadeStart), 0.0, 1.0);
		float absorbed = transmittance * (1.0 - exp(-density * extinction * covered));
		light += absorbed * InScattered(OpticalDepthToLight(p, level), density);
		// Sky light reaches the tops more than the bases.
		ambient += absorbed * mix(0.12, 1.0, clamp(hf * 1.3, 0.0, 1.0));
		distanceSum += absorbed * along;
		transmittance -= absorbed;
		Advance();
	}

	float opacity = 1.0 - transmittance;
	// The shadow on the ground, of the clouds and of the terrain; its steps
	// move with the frame.
	int stepsOnGround = ground ? 1 : 0;
	float shadowPhase = fract(phase + u_vMarch.x);
	vec4 shadowGround = ShadowGround(cloudTexel, vec4(groundPoint, viewDepth), u_vMarch.w);
	float shadow = ShadowOnGround(groundPoint, shadowPhase, kShadowSteps * stepsOnGround)
		* TerrainShadow(shadowGround.xyz, shadowGround.w, shadowPhase, kTerrainShadowSteps * stepsOnGround);
	float ambientShare = ambient / max(opacity, 1e-4);
	// The air in front of the clouds fades them into the sky's colour, the
	// same as making them more transparent.
	float cloudDistance = opacity > 0.0 ? distanceSum / opacity : (ground ? groundDistance : kFadeStart);
	float clear = opacity > 0.0 ? Mean(AirTransmittance(ray, cloudDistance)) : 1.0;
	opacity *= clear;
	light *= clear;
	fs_out_Color = vec4(opacity, sqrt(light / kLightRange), PackAmbientAndLevel(ambientShare, StoredDepthLevel(ground, viewDepth)),
		PackDistanceAndShadow(cloudDistance, shadow));
}
