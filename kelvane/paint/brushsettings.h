// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushSettings: the complete brush of a paint tool: tip, projection, symmetry, stroke
// smoothing and stencil, in that order. A plain value: copies share the tip and stencil
// textures by counted reference and take everything else by value, so a stroke that copied its
// brush never sees later edits.
//
// Stored forms (brushsettingschunks.cpp, brushsettingsjson.cpp):
//   serializer blocks  "BRSH", "moresym", then nine "BRPM" (tool slots, recorded strokes, the
//                      clipboard's "Brush" payload);
//   JSON               the "Brush" object of presets, its tip and projection sections chosen
//                      by brushJSONOptions.
// Readers never clamp (the JSON reader keeps a field whose number is no finite float); validate()
// does, and the editor, the tool preset loader and the paint tools call it.
#pragma once

#include <cstdint>

#include "core/json.h"
#include "core/serializer.h"
#include "paint/brushprojection.h"
#include "paint/brushstencilsettings.h"
#include "paint/brushsymmetrysettings.h"
#include "paint/brushtip.h"
#include "paint/lazymousesettings.h"

namespace orvo {

struct BrushSettings {
  BrushTip tip;
  BrushProjection projection;
  BrushSymmetrySettings symmetry;
  LazyMouseSettings lazy;
  BrushStencilSettings stencil;

  void validate();
  // 1 for Sticker, contiguousOnly for Tangent, Tangent-Wrap and Screen, 0 for UV.
  int32_t contiguousOnly() const;
  // Occlusion or distortion compensation in a mode other than UV and Sticker.
  bool usesSurfaceCorrections() const;
  // Carries the change from p_from to p_to over to this brush (recorded strokes replayed with
  // an edited brush): values and jitters by difference, sources and modes where they changed.
  void applyDelta(const BrushSettings& p_from, const BrushSettings& p_to);
  // The change hash (never stored): smoothing and name left out.
  uint64_t hash() const;

  bool writeChunks(Serializer& p_serializer) const;
  // Reads into this brush (a fresh one, as callers do). A serializer with a non-zero context
  // uses a stored tip-texture reference as it stands; otherwise the reference is upgraded to
  // mipmaps and wrap mode 0 before it loads. Missing blocks and fields keep their values.
  void readChunks(Serializer& p_serializer);
  // A new document with the brush, the sections the options name; an invalid node when both
  // are left out.
  JSONNode toJSON(const JSONNode& p_options) const;
  // False (brush untouched) when the node is not an object.
  bool fromJSON(const JSONNode& p_node);
};

// A new options document {"Brush Tip": true, "Brush Projection": true}.
JSONNode brushJSONOptions();

// The tip-texture reference a chunk reader loads: the first "mip 0" made "mip 1" and the
// character after the first "wrap " made "0".
std::string upgradeTipTextureReference(const std::string& p_text);

}  // namespace orvo
