// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PolygonLasso: the outline of a polygon or lasso selection collected from the pointer over one
// viewport (view pixels, origin bottom-left, y up), drawn while it is made and, once finished,
// filled into a mask texture, optionally feathered.
//
//   press    polygon, within 0.33 s of the previous press (a double click): nothing with no
//            points; finishes when the cursor lies within 2 pixels of the last point. Otherwise
//            (and always for the lasso) the cursor becomes the pressed point and is appended
//   release  polygon: after a finishing double click nothing; closes with 3+ points and the
//            cursor within 4 pixels of the first; else appends the cursor when it moved off the
//            last point. Lasso: finishes, unless Escape emptied the outline during the drag
//   drag     the cursor follows; the lasso appends it when it moved off the last point
//   key      polygon, button up: Enter with points appends the cursor and finishes; Escape with
//            points empties the outline. Both report the key as used
//
// Finishing calls onComplete (the owning tool renders the mask, applies the selection and
// resets the outline). The fill is the triangulation of the outline (triangulatePolygon); an
// outline it cannot fill gives an empty mask. A feather above 64 is taken as 64 (the feather
// pass is quadratic in it) and an outline of more than 65,536 points keeps every second point
// until it fits, so the triangulation stays bounded.
// Main thread only; the GPU passes restore the state they change.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "core/smartreference.h"
#include "cpr/texture.h"
#include "paint/polygontriangulation.h"

namespace orvo {

class Input;
class TextureResource;

// The viewport a lasso is drawn over, as the outline needs it.
struct LassoView {
  float width = 0.0f, height = 0.0f;  // view pixels
  float guiScale = 1.0f;              // device pixels per view pixel
  bool active = true;                 // the view is the active viewport
};

class PolygonLasso {
 public:
  static constexpr double kDoubleClickSeconds = 0.33;
  static constexpr float kMaxFeather = 64.0f;
  static constexpr size_t kMaxFillPoints = 65536;

  // Copies clone the completion callable.
  PolygonLasso() = default;

  // p_now: seconds (millisecond resolution); the overload without reads the GUI clock.
  void press(float p_x, float p_y, double p_now);
  void press(float p_x, float p_y);
  void release();
  void drag(float p_x, float p_y);
  void setCursor(float p_x, float p_y);
  bool handleKey(const Input& p_keys);
  // The key rules with the two keys given directly (what handleKey reads of the key state).
  bool handleKeys(bool p_enter, bool p_escape);
  void reset();

  // The outline and its fill preview over the view (drawn into the current output); the fill is
  // rendered into r_mask (made or remade at the view's device size).
  void drawOverlay(const LassoView& p_view, SmartReference<TextureResource>& r_mask);
  // The filled outline in a texture of p_description at the view's size; feather > 0 blurs it
  // into a one-channel 16-bit texture 2r larger on each axis (r = the feather's integer part).
  SmartReference<TextureResource> renderMask(const LassoView& p_view, float p_feather,
                                             const cpr::TextureDesc& p_description);
  // The triangles of the current points (three (x, y, 0, 0) points each).
  OutlinePoints fillTriangles() const;

  // The feather's offset weights: w = 1 - sqrt(j^2 + k^2) / feather over j, k in -r .. r - 1,
  // w <= 0 skipped; returns the sum of w^2 (0: nothing to feather).
  static double featherWeightSum(float p_feather);
  static float clampFeather(float p_feather);
  // Every second point kept until at most kMaxFillPoints remain.
  static OutlinePoints thinned(OutlinePoints p_points);

  Function<void()> onComplete;
  OutlinePoints points;
  OutlinePoint cursor = {0, 0, 0, 0};
  uint8_t closedByDoubleClick = 0;
  double lastClickTime = 0.0;
  uint8_t buttonDown = 0;
  uint8_t freehand = 0;

 private:
  void complete();
};

}  // namespace orvo
