#version 330
#name Terrain FS
#header uniforms
// Writes the surface attributes that the sky pass lights the terrain from
// (the sky pass knows the sun; this pass does not):
//   red, green: the world normal, hemi-octahedral (terrain normals point up)
//   blue:       a material detail value in [0, 1] that breaks up the colour,
//               from noise in the plane the surface faces most
// The position is rebuilt from the depth buffer.
in vec3 vs_WorldPos;
in vec3 vs_Normal;
layout(location = 0) out vec4 fs_out_Color;

// A value in [0, 1) per lattice cell from a few float operations: integer
// multiplies cost several times as much on a software rasterizer.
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
	float d = Hash(cell + vec2(0.0, 1.0));
	float e = Hash(cell + vec2(1.0, 1.0));
	return mix(mix(a, b, u.x), mix(d, e, u.x), u.y);
}

// Maps the upper hemisphere onto the whole unit square, so eight bits per
// channel resolve the normal about twice as finely as a full octahedron.
vec2 EncodeUpperHemisphere(vec3 n)
{
	vec2 p = n.xz / (abs(n.x) + abs(n.y) + abs(n.z));
	return vec2(p.x + p.y, p.x - p.y) * 0.5 + 0.5;
}

// The surface's coordinates in the plane it faces most: seen from above on
// flat ground, from the side on cliffs, so the detail never stretches.
vec2 FacingPlane(vec3 position, vec3 n)
{
	vec3 a = abs(n);
	vec2 side = a.x > a.z ? position.zy : position.xy;
	return a.y > max(a.x, a.z) ? position.xz : side;
}

void main(void)
{
	vec3 n = normalize(vec3(vs_Normal.x, max(vs_Normal.y, 0.0), vs_Normal.z));
	vec2 p = FacingPlane(vs_WorldPos, n);
	// Coarse patches, then a finer grain (the terrain's triangles are about
	// half a unit across, so nothing finer would show).
	float detail = ValueNoise(p * 0.045) * 0.6 + ValueNoise(p * 0.3) * 0.4;
	fs_out_Color = vec4(EncodeUpperHemisphere(n), detail, 1.0);
}
