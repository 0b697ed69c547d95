
// What the terrain, cloud and sky passes share, inserted where a shader says
// "#header shared" (after "#header uniforms", whose blocks it reads): where
// the land lies, how the terrain pass stores its depth and normal, the
// frame's light from the Lightening block, the noise, and the air and the
// sky's colour.

// [SECTION] The land and its depth
// The land's world height is the mesh's height plus kLandBase: below the
// start eye, and every peak below the cloud slab (heights 20 ... 80).
const float kLandBase = -30.0;
// The mesh spans [-kMeshHalfSize, kMeshHalfSize] in x and z. From
// kMeshHalfSize - kRimWidth on it flattens into the ground beyond, at
// kDistantLevel (the mesh's typical height), so that no edge or cliff shows
// where it ends; beyond kFlatStart it is flat. Its outermost ring of vertices
// (beyond kOuterRing: the grid's last column on one side, its last two on
// the other) is carried out to kSkirtReach, so that the ring of triangles
// inside it becomes a flat skirt that carries the land on to where the air
// hides it, drawn and lit by the terrain pass like the rim.
// Where the land is flat, the vertices gather on a grid of kGatherStep, so
// that the flat band and the skirt are made of a few wide triangles (the
// others have no area): a software rasterizer shades a block of pixels for
// every triangle that touches it, and far away, where the mesh's triangles
// cover a pixel or less, each pixel pays for a whole block. The flat land's
// look depends on its world position only, so gathering its vertices
// changes nothing in the picture.
const float kMeshHalfSize = 300.0;
const float kGridStep = 600.0 / 1100.0;  // between neighbouring vertices of the mesh
const float kRimWidth = 60.0;
const float kDistantLevel = kLandBase + 9.5;
const float kGatherStep = 32.0 * kGridStep;
const float kFlatStart = 16.0 * kGatherStep;  // on the gathering grid, so that no vertex gathers inward
const float kOuterRing = kMeshHalfSize - 1.1 * kGridStep;
const float kSkirtReach = 50000.0;

// The terrain pass maps the view depth over [kDepthNear, kDepthFar], which
// covers the mesh and its skirt from anywhere above them (the projection's
// own far plane would clip the land at 100 units), to a depth that is linear
// in its reciprocal, as a projection's is: the rasterizer interpolates it
// correctly across the skirt's long triangles too.
const float kDepthNear = 0.5;
const float kDepthFar = 2.0 * kSkirtReach;

// 0 inside the mesh, rising to 1 where it is flat.
float RimShare(vec2 xz)
{
	vec2 a = abs(xz);
	return smoothstep(kMeshHalfSize - kRimWidth, kFlatStart, max(a.x, a.y));
}

// Where a mesh vertex at `meshPosition` (world x and z, the mesh's height)
// lies in the world.
vec3 LandPosition(vec3 meshPosition)
{
	vec2 xz = meshPosition.xz;
	float reach = max(abs(xz.x), abs(xz.y));
	xz = reach > kFlatStart - 0.5 * kGridStep ? round(xz * (1.0 / kGatherStep)) * kGatherStep : xz;
	xz *= reach > kOuterRing ? kSkirtReach / reach : 1.0;
	float y = mix(meshPosition.y + kLandBase, kDistantLevel, RimShare(meshPosition.xz));
	return vec3(xz.x, y, xz.y);
}

// 1 / kDepthNear - 1 / kDepthFar: the span of the depth's reciprocal.
const float kDepthSpan = 1.0 / kDepthNear - 1.0 / kDepthFar;

// The projection's x, y and w, with z / w = 2 (1 / kDepthNear - 1 / w) /
// kDepthSpan - 1.
vec4 TerrainClipPosition(vec3 world)
{
	vec4 clip = mViewProjection * vec4(world, 1.0);
	clip.z = 2.0 * (clip.w * (1.0 / kDepthNear) - 1.0) / kDepthSpan - clip.w;
	return clip;
}

// The view depth of a value in the terrain pass's depth target.
float ViewDepthOf(float depth)
{
	return 1.0 / (1.0 / kDepthNear - depth * kDepthSpan);
}

// Distance along a unit `ray` from the eye to the point at `viewDepth`.
float DistanceAlong(vec3 ray, float viewDepth)
{
	return viewDepth / max(dot(ray, vCameraDir), 1e-4);
}

// [SECTION] The terrain pass's colour target
// The land's unit normal, which faces upward (y >= 0): x and z with sixteen
// bits each, as a high and a low byte (red and green, blue and alpha), and
// y found from them. Eight bits per component would draw contours across
// smooth slopes.
vec4 EncodeLandNormal(vec3 n)
{
	vec2 scaled = (n.xz * 0.5 + 0.5) * 255.0;
	vec2 high = floor(scaled);
	vec2 low = scaled - high;
	return vec4(high.x * (1.0 / 255.0), low.x, high.y * (1.0 / 255.0), low.y);
}

vec3 DecodeLandNormal(vec4 e)
{
	vec2 xz = (vec2(e.r, e.b) * 255.0 + vec2(e.g, e.a)) * (2.0 / 255.0) - 1.0;
	return vec3(xz.x, sqrt(max(1.0 - dot(xz, xz), 0.0)), xz.y);
}

// [SECTION] The frame's light (written by the scene when the time of day
// changes)
vec3 SunDirection() { return L[0].vPosition; }
vec3 KeyDirection() { return L[0].vDirection; }      // the sun, or the moon at night
vec3 KeyColour() { return L[0].vDiffuse; }           // at the ground
vec3 CloudKeyColour() { return L[0].vExtra; }        // the share clouds scatter
vec3 SkyAmbient() { return L[0].vAmbiente; }         // on an upward-facing surface
float Night() { return L[0].fSpecial1; }             // 0 by day, 1 at night
float Exposure() { return L[0].fSpecial2; }
float CloudCoverage() { return L[0].fSpecial3; }
vec3 AirLow() { return L[1].vDiffuse; }              // sunlight on the air near the horizon
vec3 AirHigh() { return L[1].vAmbiente; }            // and high up
vec3 SunTransmitted() { return L[1].vPosition; }     // sunlight's share that reaches the ground
vec3 Twilight() { return L[1].vDirection; }
vec3 AirLowAway() { return L[1].vExtra; }            // the low air away from the sun
vec3 CloudAmbient() { return L[2].vAmbiente; }       // sky light on the clouds' shaded side
vec3 HorizonOpacity() { return L[2].vDiffuse; }      // 1 - transmittance of the air at the horizon

// [SECTION] Noise and small helpers
// The brightness of a colour, in the weights the passes grey colours with.
float Luminance(vec3 c)
{
	return dot(c, vec3(0.3, 0.5, 0.2));
}

// A static dither of one eight-bit step (interleaved gradient noise), which
// hides the steps of eight-bit gradients.
float Dither(vec2 pixel)
{
	return (fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
}

// A value in [0, 1) per lattice cell from a few float operations: integer
// multiplies cost several times as much on a software rasterizer.
float Hash(vec2 cell)
{
	vec2 p = fract(cell * vec2(0.1031, 0.1030));
	p += dot(p, p.yx + 33.33);
	return fract(p.x * p.y);
}

float Hash(vec3 cell)
{
	vec3 p = fract(cell * 0.1031);
	p += dot(p, p.zyx + 31.32);
	return fract((p.x + p.y) * p.z);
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

// [SECTION] The air
// Optical depth of the zenith: Rayleigh in the ratios of 1/wavelength^4 for
// 680, 550 and 440 nm, and a little grey Mie haze (the scene's light uses
// the same figures).
const vec3 kRayleigh = vec3(0.040, 0.094, 0.230);
const float kMie = 0.012;
const vec3 kExtinction = kRayleigh + kMie;
const float kViewPath = 2.0;  // air along a view ray, relative to the sun's
const float kMieForward = 0.76;
const vec3 kNightGlow = vec3(0.0015, 0.0025, 0.006);

// The low air in front of the land and the clouds: extinction per unit
// length at the land's base, thinning upward. Ridges keep their shape at 150
// units; the horizon is soft. Green and blue are scattered 1.5 and 2 times
// as much as red, so that one exp gives all three transmittances.
const float kAirExtinctionRed = 0.00105;
const float kAirFalloff = 0.035;

// Relative length of the air column toward height y (sine of the
// elevation), about 40 at the horizon.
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

// Scattering toward the eye at cos(angle to the sun) = mu, per unit of
// optical depth.
const vec3 kRayleighShare = kRayleigh * 0.75 / kExtinction;
const vec3 kMieShare = kMie / kExtinction;

vec3 Scattering(float mu)
{
	return kRayleighShare * (1.0 + mu * mu) + kMieShare * MiePhase(mu);
}

// The low air's colour: warmer toward the sun.
vec3 LowAir(float mu)
{
	return mix(AirLowAway(), AirLow(), 0.5 + 0.5 * mu);
}

// Light scattered toward the eye along a ray that leaves the air, with the
// sunlight that reaches the air dimmed and reddened by its own path; blue
// twilight, and a night sky that is dark but not black.
vec3 SkyRadiance(vec3 ray)
{
	float y = max(ray.y, 0.0);
	float mu = dot(ray, SunDirection());
	vec3 depth = kExtinction * (AirMass(y) * kViewPath);
	vec3 sky = mix(LowAir(mu), AirHigh(), sqrt(y)) * Scattering(mu) * (1.0 - exp(-depth));
	return sky + Twilight() + kNightGlow * (1.4 - y);
}

// The same for rays at and below the horizon, from the horizon's opacity
// that the scene works out once: the colour of the air in front of the land.
vec3 HorizonRadiance(vec3 ray)
{
	float mu = dot(ray, SunDirection());
	return LowAir(mu) * Scattering(mu) * HorizonOpacity() + (Twilight() + kNightGlow * 1.4);
}

// The aerial perspective: the share of each channel that crosses `distance`
// of air along `ray` from the eye, through air that thins exponentially
// above the land's base.
vec3 AirTransmittance(vec3 ray, float distance)
{
	float ry = clamp(ray.y * distance * kAirFalloff, -30.0, 30.0);
	float column = abs(ry) > 1e-3 ? (1.0 - exp(-ry)) / ry : 1.0 - 0.5 * ry;
	float red = exp(-kAirExtinctionRed * (exp(-kAirFalloff * (vCameraPos.y - kLandBase)) * distance * column));
	return vec3(red, red * sqrt(red), red * red);
}

// [SECTION] The cloud pass's codes
// Blue channel of the cloud target: for texels that see the ground
// kTerrainCode + kShadowLevels * depth level + shadow level, the depth level
// being kDepthLevelsPerOctave * log2(view depth / kNearestDepth) rounded
// (0 ... kDepthLevels - 1, up to about 640 units); 0 for texels that see the
// sky.
const float kTerrainCode = 8.0;
const float kShadowLevels = 12.0;
const float kNearestDepth = 4.0;
const float kDepthLevelsPerOctave = 2.6;
const float kDepthLevels = 20.0;
const float kLightRange = 8.0;  // the light channel holds sqrt(light / kLightRange)

float DepthLevel(float viewDepth)
{
	return log2(max(viewDepth, kNearestDepth) * (1.0 / kNearestDepth)) * kDepthLevelsPerOctave;
}

// The depth level a cloud texel stores: DepthLevel rounded, or -1 where the
// texel sees the sky.
float StoredDepthLevel(bool ground, float viewDepth)
{
	return ground ? clamp(floor(DepthLevel(viewDepth) + 0.5), 0.0, kDepthLevels - 1.0) : -1.0;
}

// [SECTION] The cloud passes' rays
// The march runs through a quarter of the cloud texels in each frame and
// the blend pass fills in the rest; both follow the ray through the centre
// of full-size pixel (4x + 2, 4y + 2) for cloud texel (x, y).
ivec2 PixelOfCloudTexel(ivec2 texel, ivec2 depthSize)
{
	return min(texel * 4 + 2, depthSize - 1);
}

// The unit ray from the eye through the centre of a full-size pixel.
vec3 RayThroughPixel(ivec2 pixel, ivec2 size)
{
	vec2 ndc = (vec2(pixel) + 0.5) / vec2(size) * 2.0 - 1.0;
	vec4 onPlane = mInverseViewProjection * vec4(ndc, 0.0, 1.0);
	return normalize(onPlane.xyz / onPlane.w - vCameraPos);
}

// The march stores the clouds' distance along the ray (whole units, up to
// kMarchDistanceLimit) and the share of the key light on the ground in one
// float channel: distance + shadow / 2.
const float kMarchDistanceLimit = 16000.0;

float PackDistanceAndShadow(float distance, float shadow)
{
	return floor(min(distance, kMarchDistanceLimit)) + 0.5 * clamp(shadow, 0.0, 1.0);
}

vec2 UnpackDistanceAndShadow(float stored)
{
	float distance = floor(stored);
	return vec2(distance, 2.0 * (stored - distance));
}

// And the share of sky light on the clouds (0 ... 1) with the ground's
// stored depth level (StoredDepthLevel, -1 ... kDepthLevels - 1) in
// another: share + 2 (level + 1).
float PackAmbientAndLevel(float ambientShare, float level)
{
	return clamp(ambientShare, 0.0, 1.0) + 2.0 * (level + 1.0);
}

vec2 UnpackAmbientAndLevel(float stored)
{
	float code = floor(stored * 0.5);
	return vec2(stored - 2.0 * code, code - 1.0);
}

// A texel's phase in a 2 x 2 pattern, 0, 3/4, 1/2, 1/4, which a tent filter
// or a bilinear mean over the pattern weighs evenly: it offsets the march's
// steps and dithers the cloud buffer's codes.
float PatternPhase(vec2 texel)
{
	vec2 odd = mod(floor(texel), 2.0);
	return fract((odd.x + 2.0 * odd.y) * 0.75);
}

// The base noise's scale per world unit, from the volume's scale
// (u_vParameter.w): the wind moves the base noise in its own units.
vec3 CloudBaseScale(float volumeScale)
{
	return vec3(1.0, 1.4, 1.0) * (volumeScale * 0.3);
}
