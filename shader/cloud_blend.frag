#version 330
#name Cloud Blend FS
#header uniforms
#header shared
// Makes this frame's cloud buffer (a quarter of the window's size) from the
// march (cloud2.frag), which marched one texel of each 2 x 2 block, and the
// previous frame's buffer (u_History). The channels are what the sky pass
// needs to colour and compose the clouds (the pass draws without blending,
// so alpha is data):
//   red:   opacity, 1 - transmittance along the ray, less the share that the
//          air in front of the clouds hides
//   green: sqrt(light / kLightRange), the key light scattered toward the
//          eye, premultiplied by opacity
//   blue:  where the ray met the ground, (kTerrainCode + kShadowLevels *
//          depth level + shadow level) / 255 (see DepthLevel), the shadow
//          level being the share of the key light that reaches that ground
//          point, in elevenths (0 ... 11); 0 where it reached the sky
//   alpha: the share of sky light on the clouds
// Every texel blends what the march found at it, or around it (the bilinear
// mean of the nearest marched texels), with its history by the same share,
// whether it marched or not: had only the marched texels moved toward this
// frame's clouds and the others kept their history, the wind, which moves
// the clouds between frames, would have drawn them apart in blocks. Over
// four frames a texel takes its own march once and its neighbours' three
// times: a tent filter over 3 x 3 texels.
uniform sampler2D u_Depth;
uniform sampler2D u_History;
uniform sampler2D u_March;
uniform mat4 u_mPreviousViewProjection;
uniform vec2 u_vHistory;  // the history's share of the result (0: none), the frame's phase
uniform vec2 u_vMarchPlace;  // the marched texel's place in its 2 x 2 block
uniform vec3 u_vWindSinceHistory;  // how far the base noise moved since then, in its own units
uniform vec4 u_vParameter;
in vec2 vs_TexCoord0;
in vec3 vs_WorldPos;
layout(location = 0) out vec4 fs_out_Color;

// [SECTION] The previous frame
// Where world point `seen` lay in the previous frame's cloud buffer, in
// texels (texel i at i), and in z that frame's clip w: positive in front of
// its camera.
vec3 PreviousTexel(vec3 seen)
{
	vec4 clip = u_mPreviousViewProjection * vec4(seen, 1.0);
	vec2 pixel = (clip.xy / clip.w * 0.5 + 0.5) * vec2(textureSize(u_Depth, 0));
	return vec3((pixel - 2.5) * 0.25, clip.w);
}

bool InPreviousView(vec3 texel, vec2 size)
{
	return texel.z > 0.0 && all(lessThan(abs(texel.xy + 0.5 - 0.5 * size), 0.5 * size));
}

// The previous frame's red, green and alpha at a texel position, bilinear:
// kept between the outer texels' centres, since the texture repeats and half
// a texel beyond its edge the bilinear tap would take in the opposite edge.
vec3 PreviousCloudsAt(vec2 texel, vec2 size)
{
	vec2 inside = clamp(texel, vec2(0.0), size - 1.0);
	return textureLod(u_History, (inside + 0.5) / size, 0.0).rga;
}

// The previous frame's depth level at a texel (-1 where it saw the sky) and
// its shadow level.
vec2 PreviousLevels(vec2 texel, vec2 size)
{
	vec2 inside = clamp(texel, vec2(0.0), size - 1.0);
	float code = floor(texelFetch(u_History, ivec2(floor(inside + 0.5)), 0).b * 255.0 + 0.5) - kTerrainCode;
	return code >= 0.0 ? vec2(floor(code / kShadowLevels), mod(code, kShadowLevels)) : vec2(-1.0, 0.0);
}

// Whether two stored depth levels see the same thing: both the sky, or
// ground within one level (a ridge that moves in front of the clouds or the
// ground beyond it does not).
bool SameGround(float level, float otherLevel)
{
	return level < 0.0 ? otherLevel < 0.0 : otherLevel >= 0.0 && abs(otherLevel - level) <= 1.0;
}

// [SECTION] This frame's march
// What the march found around cloud texel `texel`: opacity, light and
// ambient share, and the share of the key light on the ground, as the
// bilinear mean of the four nearest marched texels that saw the same ground
// as this one (at depth level `level`), or of all four where none did
// (`matched` false). At a marched texel that is its own march.
struct March {
	vec3 clouds;
	float shadow;
	bool matched;
};

March MarchAround(ivec2 texel, float level)
{
	vec2 lattice = (vec2(texel) - u_vMarchPlace) * 0.5;
	vec2 first = floor(lattice);
	vec2 f = lattice - first;  // 0 or 1/2
	ivec2 marchSize = textureSize(u_March, 0);
	vec4 every = vec4(0.0);
	vec4 matching = vec4(0.0);
	float weightSum = 0.0;
	float matchingSum = 0.0;
	for (int i = 0; i < 4; ++i) {
		ivec2 corner = ivec2(i & 1, i >> 1);
		ivec2 marched = clamp(ivec2(first) + corner, ivec2(0), marchSize - 1);
		vec4 found = texelFetch(u_March, marched, 0);
		vec2 ambientAndLevel = UnpackAmbientAndLevel(found.b);
		found.ba = vec2(ambientAndLevel.x, UnpackDistanceAndShadow(found.a).y);
		vec2 blend = mix(1.0 - f, f, vec2(corner));
		float weight = blend.x * blend.y;
		float same = SameGround(level, ambientAndLevel.y) ? weight : 0.0;
		every += weight * found;
		matching += same * found;
		weightSum += weight;
		matchingSum += same;
	}
	vec4 mean = matchingSum > 0.0 ? matching / matchingSum : every / weightSum;
	return March(mean.rgb, mean.a, matchingSum > 0.0);
}

void main(void)
{
	ivec2 depthSize = textureSize(u_Depth, 0);
	ivec2 texel = ivec2(gl_FragCoord.xy);
	ivec2 pixel = PixelOfCloudTexel(texel, depthSize);
	float depth = texelFetch(u_Depth, pixel, 0).r;
	vec3 ray = RayThroughPixel(pixel, depthSize);
	bool ground = depth < 1.0;
	float viewDepth = ground ? ViewDepthOf(depth) : kDepthFar;
	float level = StoredDepthLevel(ground, viewDepth);
	vec3 groundPoint = vCameraPos + ray * DistanceAlong(ray, viewDepth);
	vec2 historySize = vec2(textureSize(u_History, 0));
	float kept = u_vHistory.x;

	// The clouds' distance here, from the nearest marched texel.
	ivec2 nearest = clamp((texel - ivec2(u_vMarchPlace) + 1) / 2, ivec2(0), textureSize(u_March, 0) - 1);
	float cloudDistance = UnpackDistanceAndShadow(texelFetch(u_March, nearest, 0).a).x;
	// The wind has carried the clouds on since the previous frame: they were
	// upwind of where they are seen now.
	vec3 seen = vCameraPos + ray * cloudDistance + u_vWindSinceHistory / CloudBaseScale(u_vParameter.w);
	vec3 previousTexel = PreviousTexel(seen);
	March march = MarchAround(texel, level);

	bool cloudsKept = kept > 0.0 && InPreviousView(previousTexel, historySize)
		&& SameGround(level, PreviousLevels(previousTexel.xy, historySize).x);
	// Where no marched texel saw this texel's ground (a thin ridge, a gap
	// between others), what they found belongs to other ground: the history,
	// where there is one, stays as it is.
	float keptHere = march.matched ? kept : 1.0;
	vec3 clouds = cloudsKept ? mix(march.clouds, PreviousCloudsAt(previousTexel.xy, historySize), keptHere) : march.clouds;
	clouds = clamp(clouds, 0.0, 1.0);

	// The shadow on the ground, blended with what the previous frame found
	// at the same ground. Its eight-bit level and the clouds' channels are
	// dithered by a phase that moves with the frame: without it, the blending
	// would stop short of the mean wherever one frame's share of the
	// difference rounds to nothing.
	float dither = fract(PatternPhase(vec2(texel)) + u_vHistory.y);
	float shadow = march.shadow;
	vec3 groundTexel = PreviousTexel(groundPoint);
	vec2 previousGround = PreviousLevels(groundTexel.xy, historySize);
	bool shadowKept = kept > 0.0 && InPreviousView(groundTexel, historySize) && previousGround.x == level;
	shadow = shadowKept ? mix(shadow, previousGround.y / (kShadowLevels - 1.0), kept) : shadow;
	float shadowLevel = clamp(floor(shadow * (kShadowLevels - 1.0) + dither), 0.0, kShadowLevels - 1.0);
	float code = ground ? kTerrainCode + level * kShadowLevels + shadowLevel : 0.0;
	clouds += clouds.x > 0.0 ? vec3((dither - 0.5) / 255.0) : vec3(0.0);
	fs_out_Color = vec4(clouds.xy, code / 255.0, clouds.z);
}
