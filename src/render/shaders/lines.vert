// Debug lines, in world space.
layout(location=0) in vec4 aPos;
layout(location=1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() { gl_Position = uViewProj * vec4(aPos.xyz, 1.0); vColor = aColor; }
