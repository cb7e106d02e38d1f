// Point sprites: the glow around each lamp, added to what is behind it.
layout(location=0) in vec4 aPos;   // xyz, world size
layout(location=1) in vec4 aColor;
uniform mat4 uViewProj;
uniform float uPixelsPerUnit;   // at distance 1
out vec4 vColor;
void main() {
    gl_Position = uViewProj * vec4(aPos.xyz, 1.0);
    gl_PointSize = clamp(aPos.w * uPixelsPerUnit / max(gl_Position.w, 0.1), 1.0, 256.0);
    vColor = aColor;
}
