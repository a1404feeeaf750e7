// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideMisc ("MISC"): what a scene viewport shows of lights and cameras besides their light:
//   drawInScene  the emitting shapes of lights marked visible in renders, at their brightness
//                (also in final renders and with guides hidden)
//   drawUI       with guides shown: faint emitting shapes of the selected lights that are not
//                visible in renders, a screen-aligned icon at every light and every camera but
//                the one looked through (at most kMaxIcons a frame), and wire gizmos of the
//                selected lights (range circles of point lights, the cone of spot lights, the
//                pulsing rays of directional lights)
// Every emitting shape is one draw of the same prebuilt unit-sphere mesh, reshaped by the light
// shader into a sphere or a rectangle.
//
// The same file holds the program's table of length units: eight units by index with their
// display names, abbreviations and metres per unit; index 8 and above is "unknown".
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/vertexlayout.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class Light;
class ShaderResource;
class TextureResource;

inline constexpr int32_t kLengthUnitCount = 8;
// "" for an index outside 0 to 7.
const char* lengthUnitName(int32_t p_index);
const char* lengthUnitAbbreviation(int32_t p_index);
// Metres per unit; an index outside 0 to 7 counts as metres.
double lengthUnitMetres(int32_t p_index);
// The index of an abbreviation, matched exactly and case-sensitively; 8 for anything else and
// for a null text.
int32_t parseLengthUnit(const char* p_text);
// metres(from) / metres(to), in double and rounded to float; indices of 8 or more count as
// metres.
float lengthUnitFactor(int32_t p_from, int32_t p_to);

class VPGuideMisc : public VPGuide {
 public:
  static constexpr uint32_t kMaxIcons = 128;
  static constexpr uint32_t kLightMeshVertices = 4752;

  // One vertex of the light mesh: a point on the unit sphere and the signs of its x and y
  // (zero at the poles).
  struct LightVertex {
    float point[3];
    float corner[2];
  };
  static_assert(sizeof(LightVertex) == 20, "LightVertex is 20 bytes");

  // One line of a gizmo, in the light's space.
  struct GizmoLine {
    float from[3], to[3];
    float fromColor[4], toColor[4];
  };

  VPGuideMisc();
  ~VPGuideMisc() override;

  uint32_t getTypeCode() const override { return fourCC("MISC"); }
  void drawInScene(const VPDrawRecord& p_view) override;
  void drawUI(const VPDrawRecord& p_view) override;

  // The light mesh: 33 longitudes by 24 latitudes of two triangles each.
  static std::vector<LightVertex> buildLightMesh();
  // The lines of a light's gizmo and their width: point lights three range circles, spot
  // lights the cone's edges and four rings, directional lights seven pulsing rays. p_distance
  // is the directional light's size reference (camera distance or orthographic height),
  // p_seconds the GUI clock, p_metresPerUnit the scene unit's length.
  static std::vector<GizmoLine> gizmoLines(const Light& p_light, double p_metresPerUnit, float p_distance,
                                           double p_seconds, float& r_width);

 private:
  // The emitting shapes: of the visible-in-render lights (scene mode) or of the selected lights
  // that are not (UI mode).
  void drawShapes(const VPDrawRecord& p_view, bool p_uiMode);
  void drawShape(const Light& p_light, bool p_uiMode, double p_metresPerUnit);
  void drawIcons(const VPDrawRecord& p_view);
  void drawGizmos(const VPDrawRecord& p_view);
  bool lightReady();

  SmartReference<TextureResource> m_icons[4];  // directional, spot, point, camera
  SmartReference<ShaderResource> m_iconShader;
  SmartReference<ShaderResource> m_lightShader;
  cpr::Buffer m_quad;
  cpr::VertexLayout m_quadLayout;
  cpr::Buffer m_lightMesh;
  cpr::VertexLayout m_lightLayout;
  cpr::BlendState m_blend;
  cpr::DepthStencilState m_depth;
  bool m_loaded = false;
};

}  // namespace orvo
