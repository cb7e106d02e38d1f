#pragma once
// What each quality level (0..5) trades.

namespace busline {

struct QualityPreset {
    int shadowResolution;  // 0: no shadows
    float shadowDistance;  // metres from the camera
    int samples;           // multisampling
    float drawDistance;    // cap on the camera's far clip
    float renderScale;     // the 3D image's size against the output (without multisampling)
};
const QualityPreset& qualityPreset(int level);

// The street's shadow map is drawn only when the view has moved far, so it
// covers half as far again as the moving casters' map, and is a third larger.
int staticShadowMapSize(int shadowResolution);

}  // namespace busline
