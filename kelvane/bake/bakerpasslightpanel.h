// The settings callback of the four light maps (bakerpasslightpanel.cpp), and the "Samples:"
// spinner's step, which every light panel shares.
#pragma once

#include <cstdint>

namespace orvo {

class AutoWindow;
class BakerPass;

// Exposure, bounces and samples, denoise strength, "Ignore Groups", and "Use Materials" (the
// diffuse and specular maps) or the "Light" component (the indirect map).
void lightSettings(BakerPass* p_pass, AutoWindow* p_window);
// The samples after the "Samples:" spinner moved to p_position: up from the position of the
// previous change (shared by every light panel) doubles them (at most 16384), down halves them
// (at least 1); the position is remembered.
uint32_t stepLightSamples(uint32_t p_samples, float p_position);

}  // namespace orvo
