in vec3 vWorld;
flat in vec4 vColor;
flat in vec4 vMat;
flat in vec3 vPatColor;
in vec3 vPatPos;
flat in vec2 vOffset;
in vec4 vShadow;
uniform vec3 uCamPos;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
// The ambient light on a face turned straight down and straight up, the sky's
// colours mixed in: a face between them takes the mix of the two.
uniform vec3 uAmbientLow;
uniform vec3 uAmbientHigh;
uniform vec3 uHorizon;
uniform float uFar;
uniform float uFogDensity;
uniform vec3 uFogColor;
uniform float uNight;       // 1 while the lamps are lit
uniform vec3 uNightColor;   // the light of windows at night
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform sampler2DShadow uDynShadowMap;
uniform float uDynShadowTexel;
uniform vec3 uDynScale;   // the static map's texture space to the moving map's
uniform vec3 uDynOffset;
// The lamps near the camera, and a grid over the ground naming the few that
// reach each tile: a pixel pays for those few, not for every lamp in its draw.
uniform vec4 uPointPos[64];  // xyz, 1 / range; the first lights nothing
uniform vec4 uPointColor[64];
uniform sampler2D uLightGrid;  // up to four lamp numbers a tile, / 255
uniform vec3 uGridOrigin;      // x, z of the grid's corner, tiles per metre
uniform int uGridTaps;         // the most lamps any tile names
out vec4 fragColor;

// Arithmetic only: a software rasteriser pays dearly for sin() on every pixel.
float hash(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
float noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}

// How much of the pattern colour shows (0..1); `glow` marks lit windows.
// PATTERNS names the patterns a draw may hold, one bit each: a software
// rasteriser runs every branch that is compiled in, taken or not.
#define HAS(id) ((PATTERNS & (1 << id)) != 0)
float pattern(int id, vec3 p, vec3 nl, float s, vec2 off, out float glow) {
    glow = 0.0;
    vec3 an = abs(nl);
    bool top = an.y >= an.x && an.y >= an.z;
    vec2 uv = top ? p.xz : (an.x > an.z ? p.zy : p.xy);
#if HAS(1)
    if (id == 1) {  // water: drifting wave bands
        vec2 w = p.xz * s + off * 8.0;
        float f = sin(w.x * 6.2831 + sin(w.y * 2.7) * 1.8) * sin(w.y * 4.1 + w.x * 0.7);
        return smoothstep(0.45, 0.75, f);
    }
#endif
#if HAS(2)
    if (id == 2) return step(0.5, fract(p.x * s + off.x));            // stripes across x
#endif
#if HAS(3)
    if (id == 3) return step(abs(p.x), 0.12) * step(0.5, fract(p.z * s + off.y));  // centre dashes
#endif
#if HAS(4)
    if (id == 4) {  // window rows on walls
        if (top) return 0.0;
        vec2 c = vec2(uv.x, uv.y) * s + off;
        vec2 f = fract(c);
        float win = step(0.22, f.x) * step(f.x, 0.78) * step(0.3, f.y) * step(f.y, 0.82);
        win *= step(1.0, c.y);
        glow = win * step(0.45, hash(floor(c) + floor(p.x + p.z)));
        return win;
    }
#endif
#if HAS(5)
    if (id == 5) {  // bricks: mortar lines
        vec2 b = uv * vec2(s * 0.5, s) + off;
        b.x += 0.5 * mod(floor(b.y), 2.0);
        vec2 f = fract(b);
        return 1.0 - step(0.06, f.x) * step(0.1, f.y);
    }
#endif
#if HAS(6)
    if (id == 6) return noise(uv * s * 3.0 + off);
#endif
#if HAS(7)
    if (id == 7) return mod(floor(uv.x * s + off.x) + floor(uv.y * s + off.y), 2.0);
#endif
#if HAS(8)
    if (id == 8) {  // tiles: grout
        vec2 f = fract(uv * s + off);
        return 1.0 - step(0.04, f.x) * step(0.04, f.y) * step(f.x, 0.96) * step(f.y, 0.96);
    }
#endif
#if HAS(9)
    if (id == 9) return 1.0 - step(0.08, fract(uv.y * s + off.y));
#endif
    return 0.0;
}

// One lookup in a shadow map at `p` (0..1 texture space); 1 outside it, fading
// out towards its edge.
float shadowIn(sampler2DShadow map, vec3 p, float texel, float slope) {
    float bias = texel * (1.5 + 2.0 * slope);
#if SHADOW_TAPS == 1
    float s = texture(map, vec3(p.xy, p.z - bias));
#else
    float s = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2((i & 1) == 0 ? -0.5 : 0.5, (i & 2) == 0 ? -0.5 : 0.5) * texel;
        s += texture(map, vec3(p.xy + o, p.z - bias));
    }
    s *= 0.25;
#endif
    float edge = max(abs(p.x - 0.5), abs(p.y - 0.5));
    // The fade is whole from the edge on, so outside the map only what lies
    // past its far plane needs a test of its own.
    return mix(s, 1.0, max(smoothstep(0.42, 0.5, edge), float(p.z >= 1.0)));
}

// The street, buildings and trees come from a map drawn only when the view has
// moved far; what moves comes from a map drawn every frame over the same light,
// or (SHADOW_MAPS 1) over a copy of the street's.
float shadowAt(vec3 n) {
#if SHADOW_TAPS == 0
    return 1.0;
#else
    vec3 p = vShadow.xyz * 0.5 + 0.5;
    float slope = 1.0 - abs(dot(n, uSunDir));
    float s = shadowIn(uShadowMap, p, uShadowTexel, slope);
#if SHADOW_MAPS == 1
    return s;  // the moving casters are in the same map
#else
    vec3 q = p * uDynScale + uDynOffset;
    return min(s, shadowIn(uDynShadowMap, q, uDynShadowTexel, slope));
#endif
#endif
}

void main() {
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (dot(n, uCamPos - vWorld) < 0.0) n = -n;
    float glow = 0.0;
#if PATTERNS != 0
    vec3 nl = cross(dFdx(vPatPos), dFdy(vPatPos));
    float f = vMat.x > 0.5 ? pattern(int(vMat.x + 0.5), vPatPos, nl, vMat.z, vOffset, glow) : 0.0;
    vec3 albedo = mix(vColor.rgb, vPatColor, f);
#else
    vec3 albedo = vColor.rgb;
#endif

    float ndl = max(dot(n, -uSunDir), 0.0);
    vec3 amb = mix(uAmbientLow, uAmbientHigh, n.y * 0.5 + 0.5);
    vec3 light = amb + uSunColor * ndl * shadowAt(n);
    // No early out for pixels out of a lamp's reach: a software rasteriser
    // would pay for both paths anyway, so the falloff is just clamped.
#if LAMPS
    ivec2 tile = clamp(ivec2(floor((vWorld.xz - uGridOrigin.xy) * uGridOrigin.z)), ivec2(0),
                       textureSize(uLightGrid, 0) - 1);
    vec4 ids = texelFetch(uLightGrid, tile, 0) * 255.0 + 0.5;
    // A tile names its lamps first and pads with the dark one: a pixel stops
    // after its own tile's lamps, and most tiles have none.
    int count = int(dot(step(vec4(1.0), ids), vec4(1.0)));
    for (int k = 0; k < uGridTaps; ++k) {
        if (k >= count) break;
        int i = int(ids[k]);
        vec3 d = uPointPos[i].xyz - vWorld;
        float d2 = max(dot(d, d), 1e-6);
        float inv = inversesqrt(d2);
        float att = max(1.0 - d2 * inv * uPointPos[i].w, 0.0);
        att *= att;
        light += uPointColor[i].rgb * att * (0.3 + 0.7 * max(dot(n, d) * inv, 0.0));
    }
#endif
    vec3 c = albedo * light;
    float e = clamp(vMat.y + max(vMat.w, 0.0) * glow, 0.0, 1.0);
    c = mix(c, albedo * 1.1, e);
    // Lit at night: a windows pattern's lit panes, or the whole surface.
    float night = max(-vMat.w, 0.0) * uNight * (vMat.x > 0.5 ? glow : 1.0);
    c = mix(c, uNightColor, clamp(night, 0.0, 1.0));

    float dist = length(vWorld - uCamPos);
#if FOG
    c = mix(uFogColor, c, exp(-(uFogDensity * dist) * (uFogDensity * dist)));
#endif
    c = mix(c, uHorizon, smoothstep(uFar * 0.7, uFar, dist));
    fragColor = vec4(c, vColor.a);
}
