// STAND-IN for the layer effects' gradient data until the layer effects land: the least the
// gradient slider asks of it. A gradient is a list of colour stops, each with a position in
// 0..1 and a weight that says where, between the previous stop and this one, the blend is
// half-way; the gradient keeps the selected stop by uid and two 256-texel lookup textures (the
// stored colours interpolated directly, and interpolated in sRGB space and stored linear).
// Between two stops the colour runs linearly to the two colours' average at the weight position
// and on to the next stop; before the first stop and after the last their colours hold.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "resource/textureresource.h"

namespace orvo {

class Control;

class GradientData {
 public:
  struct Stop {
    float color[4] = {0, 0, 0, 1};
    float position = 0.0f;
    float weightPosition = 0.0f;  // absolute position of the half-way point before this stop
    float weight = 0.5f;          // that point as a fraction of the interval
    int32_t uid = 0;
    Control* handle = nullptr;  // set by the slider; not owned
    Control* weightHandle = nullptr;
  };

  GradientData();
  GradientData(const GradientData&) = delete;
  GradientData& operator=(const GradientData&) = delete;

  // Appends a stop with a new uid; p_weightPosition -1 puts the weight half-way from the
  // previous last stop. With the gray flag the colour becomes the average of R, G and B.
  void addStop(float p_position, float p_weightPosition, const float* p_color, bool p_select);
  // Stable sort by position; with p_makeConsistent every weight position follows its weight.
  void sortStops(bool p_makeConsistent);
  bool isSorted() const;
  // Sorts after a stop was dragged past a neighbour, keeping the dragged stop's blend.
  void resort();
  // Stop i and i + 1: weight positions from weights, or (p_fromWeightHandle) stop i's weight
  // from its weight position, clamped into the interval.
  void updateWeight(int p_index, bool p_fromWeightHandle);
  // The colour at t of the given stops (the gradient's own when null).
  void colorAt(float p_t, float* r_rgba, const std::vector<Stop>* p_stops = nullptr) const;
  void deleteSelected();
  void distributeEvenly();
  // Black at 0 and white at 1, the first selected.
  void resetToDefault();
  // Copies of the source's stops with new uids and alpha 1; its selected stop selected here.
  void assign(const GradientData& p_source);
  // Rebuilds both lookup textures.
  void updateTexture();
  // The index of the selected stop: 0, with a warning, when the uid matches none.
  int selectedIndex() const;
  int indexOfUid(int32_t p_uid) const;

  std::vector<Stop> stops;
  int32_t selectedUid = 0;
  bool gray = false;
  bool deleteArmed = false;
  SmartReference<TextureResource> texture;      // the stored colours
  SmartReference<TextureResource> srgbTexture;  // blended in sRGB space, stored linear
};

// The one gradient Copy Gradient fills and Paste Gradient reads.
GradientData& gradientClipboard();

}  // namespace orvo
