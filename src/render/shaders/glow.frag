in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(gl_PointCoord - 0.5) * 2.0;
    float a = pow(max(1.0 - r, 0.0), 2.0);
    fragColor = vec4(vColor.rgb * a * vColor.a, 1.0);
}
