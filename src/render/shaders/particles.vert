// Rain streaks and snow flakes made from the vertex index alone, in a volume
// that follows the camera but stays put in the world.
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uArea;
uniform float uTime;
uniform float uSpeed;
uniform float uWind;
uniform int uSnow;
uniform float uPointScale;
out float vAlpha;
vec3 hash3(float n) { return fract(sin(vec3(n, n + 1.7, n + 3.1) * vec3(43758.5453, 22578.1459, 19642.3490))); }
void main() {
    int idx = uSnow == 1 ? gl_VertexID : gl_VertexID / 2;
    int end = uSnow == 1 ? 0 : gl_VertexID % 2;
    vec3 r = hash3(float(idx) * 0.618);
    vec3 p = r * uArea;
    float speed = uSpeed * (0.8 + 0.4 * r.z);
    p.y -= speed * uTime;
    p.x += uWind * uTime;
    if (uSnow == 1) { p.x += sin(uTime * 1.3 + r.y * 30.0) * 0.4; p.z += cos(uTime * 1.1 + r.x * 30.0) * 0.4; }
    vec3 base = uCamPos - uArea * 0.5;
    p = mod(p - base, uArea) + base;
    if (end == 1) p -= normalize(vec3(uWind, -speed, 0.0)) * 0.45;
    gl_Position = uViewProj * vec4(p, 1.0);
    gl_PointSize = clamp(uPointScale * (0.6 + 0.6 * r.y) / max(gl_Position.w, 0.5), 1.0, 12.0);
    vAlpha = 1.0 - smoothstep(uArea.x * 0.3, uArea.x * 0.5, length(p - uCamPos));
}
