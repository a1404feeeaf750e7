// The Map Settings rows of the height, position, curvature, UV island, vertex colour and
// wireframe maps: each adds its controls, bound to the pass's fields, below the suffix row.
#pragma once

namespace orvo {

class AutoWindow;
class BakerPass;

void placeHeightSettings(BakerPass* p_pass, AutoWindow* p_window);
void placePositionSettings(BakerPass* p_pass, AutoWindow* p_window);
void placeCurvatureSettings(BakerPass* p_pass, AutoWindow* p_window);
void placeUvIslandSettings(BakerPass* p_pass, AutoWindow* p_window);
void placeVertexColorSettings(BakerPass* p_pass, AutoWindow* p_window);
void placeWireframeSettings(BakerPass* p_pass, AutoWindow* p_window);

}  // namespace orvo
