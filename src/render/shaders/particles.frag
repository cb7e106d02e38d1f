in float vAlpha;
uniform vec4 uColor;
uniform int uSnow;
out vec4 fragColor;
void main() {
    float a = uColor.a * vAlpha;
    if (uSnow == 1) a *= 1.0 - smoothstep(0.3, 0.5, length(gl_PointCoord - 0.5));
    fragColor = vec4(uColor.rgb, a);
}
