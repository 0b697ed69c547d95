#version 330
#name Terrain FS
#header uniforms
#header shared
// Lights the land: materials by slope, height and a detail value, the key
// light (sun or moon) and the sky's light, then the air in front of it. The
// mesh's rim takes on the look of the ground beyond it. Stores the colour
// and the direct light's share of it (see EncodeSceneColour): the shadows of
// clouds and ridges, which the cloud pass finds at a quarter of the
// resolution, are taken out of the direct light by the sky pass.
in vec3 vs_WorldPos;
in float vs_MeshHeight;
in vec3 vs_Normal;
layout(location = 0) out vec4 fs_out_Color;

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
// shadow a caller already knows) and the rest: sky light that the valleys'
// walls (low ground, the normal) and the darker detail spots partly hide,
// and a little light bounced off the land around. `height` is the mesh's.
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

void main(void)
{
	// The rim flattens into the ground beyond, and so does its normal.
	float rim = RimShare(vs_WorldPos.xz);
	vec3 n = normalize(vec3(vs_Normal.x, max(vs_Normal.y, 0.0), vs_Normal.z));
	n = normalize(mix(n, vec3(0.0, 1.0, 0.0), rim));
	Detail d = DetailAt(FacingPlane(vs_WorldPos, n), vs_WorldPos.xz, rim);
	float detail = d.value;

	vec3 toSurface = vs_WorldPos - vCameraPos;
	float distance = length(toSurface);
	vec3 ray = toSurface / distance;
	vec3 albedo = TerrainAlbedo(vs_MeshHeight, n, detail);
	float relief = 1.0;
	float height = vs_MeshHeight;
	// The rim takes on the look of the ground beyond.
	if (rim > 0.0) {
		vec4 land = DistantLand(d, distance);
		albedo = mix(albedo, land.rgb, rim);
		relief = mix(1.0, land.w, rim);
		detail = mix(detail, 0.5, rim);
		height = mix(height, kDistantLevel - kLandBase, rim);
	}

	vec3 through = AirTransmittance(ray, distance);
	vec3 direct = DirectLight(albedo, n, relief) * through;
	vec3 indirect = IndirectLight(albedo, n, height, detail) * through + HorizonRadiance(ray) * (1.0 - through);
	vec3 colour = direct + indirect;
	float directShare = Luminance(direct) / max(Luminance(colour), 1e-6);
	// The dither hides the steps of the eight-bit code in the dark land.
	fs_out_Color = vec4(EncodeSceneColour(colour) + Dither(gl_FragCoord.xy), directShare);
}
