in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSun;
uniform vec3 uSunDir;
uniform float uSunSize;
uniform int uStars;
uniform float uFogDensity;
uniform vec3 uFogColor;
out vec4 fragColor;
float hash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }
void main() {
    vec4 w = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 d = normalize(w.xyz / w.w - uCamPos);
    vec3 c = d.y >= 0.0 ? mix(uHorizon, uTop, pow(d.y, 0.55)) : mix(uHorizon, uGround, pow(-d.y, 0.4));
    if (uSunSize > 0.0) {
        float a = acos(clamp(dot(d, -uSunDir), -1.0, 1.0));
        c = mix(c, uSun, smoothstep(uSunSize, uSunSize * 0.8, a));
        c += uSun * 0.25 * smoothstep(uSunSize * 6.0, 0.0, a);
    }
    if (uStars == 1 && d.y > 0.05) {
        vec3 q = floor(d * 180.0);
        float s = step(0.995, hash(q));
        c += vec3(s) * 0.8 * smoothstep(0.05, 0.3, d.y);
    }
    if (uFogDensity > 0.0) c = mix(c, uFogColor, clamp(uFogDensity * 40.0, 0.0, 0.85) * (1.0 - abs(d.y)));
    fragColor = vec4(c, 1.0);
}
