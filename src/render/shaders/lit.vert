layout(location=0) in vec3 aPos;
layout(location=1) in vec4 aColor;
layout(location=2) in vec4 aMat;
layout(location=3) in vec3 aPatColor;
layout(location=4) in vec3 aPatPos;
layout(location=6) in vec4 iM0;
layout(location=7) in vec4 iM1;
layout(location=8) in vec4 iM2;
layout(location=9) in vec4 iM3;
layout(location=10) in vec4 iExtra;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
flat out vec4 vColor;  // a part's colours are the same at each of its corners
flat out vec4 vMat;
flat out vec3 vPatColor;
out vec3 vPatPos;
flat out vec2 vOffset;
out vec4 vShadow;
void main() {
    mat4 model = mat4(iM0, iM1, iM2, iM3);
    vec4 w = model * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vColor = aColor;
    vMat = aMat;
    vPatColor = aPatColor;
    vPatPos = aPatPos;
    vOffset = iExtra.xy;
    vShadow = uLightViewProj * w;
    gl_Position = uViewProj * w;
}
