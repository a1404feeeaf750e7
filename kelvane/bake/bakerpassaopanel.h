// The settings callbacks of the hemisphere maps (bakerpassaopanel.cpp) and the rows the
// occlusion, bent-normal and thickness panels share.
#pragma once

namespace orvo {

class AutoWindow;
class BakerPass;
class BakerPassAO;

// "Ray Count" (32 to 4096) and "Search Distance" (0 to 100), both with response exponent 3.
void addHemisphereRaysRows(BakerPassAO& r_pass, AutoWindow& r_window);
void occlusionSettings(BakerPass* p_pass, AutoWindow* p_window);
void bentNormalSettings(BakerPass* p_pass, AutoWindow* p_window);
void thicknessSettings(BakerPass* p_pass, AutoWindow* p_window);

}  // namespace orvo
