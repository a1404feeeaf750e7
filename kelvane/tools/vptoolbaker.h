// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolBaker: paints a baker target group's cage offset or skew map straight on its meshes in
// a scene viewport. Every event casts the view ray against the selected target group's meshes
// (its cage skipped), turns the nearest hit into the map's texture coordinate and the world
// point with its distance, and hands that to a BakerCageStroke, which drives the map editor
// ("bakepainter"). The subclasses VPToolBakerOffset (BAKO) and VPToolBakerSkew (BAKS) only pick
// the map.
#pragma once

#include <cstdint>

#include "bake/bakercagestroke.h"
#include "core/vector.h"
#include "scene/vptool.h"

namespace orvo {

class BakerDestinationSceneObject;
class Scene;
class SubMeshSceneObject;

// The nearest hit of a view ray on a target group's meshes.
struct BakerSurfaceHit {
  SubMeshSceneObject* subMesh = nullptr;
  float uv[2] = {0.0f, 0.0f};  // each reduced with fmod(value, 1), so the sign is kept
  float point[3] = {0.0f, 0.0f, 0.0f};
  float distance = 0.0f;  // world distance from the ray origin
};

class VPToolBaker : public VPTool {
 public:
  // p_paintMode: 1 the cage offset, 0 the skew. The painter is not owned (null: the map editor).
  explicit VPToolBaker(int32_t p_paintMode, BakerCagePainter* p_painter = nullptr);

  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput& p_input) override;
  void setActive(bool p_on) override;

  int32_t paintMode;
  BakerCageStroke stroke;

  // The process-wide 3D brush the baker guide and the map editor's 3D painting read: the
  // world point under the cursor and the sphere's radius; no hit is -1e20 on each axis and 1.
  static float brushCenter[4];
  static float brushRadius;
  static void resetBrush();

 private:
  BakerStrokeInput strokeInput(const ToolInput& p_input) const;
  void publishBrush();
};

// The single selected object when exactly one is selected and it is a baker target group
// ("BKDO"); else null.
BakerDestinationSceneObject* selectedBakerDestination(const Scene* p_scene);

// The view ray against the selected target group's sub-meshes, depth first from the group:
// sub-meshes under its cage ("BKCO") are skipped, the nearest hit wins. False for a miss or
// without a selected group.
bool pickBakerSurfaceUV(const Scene* p_scene, const Vector3& p_origin, const Vector3& p_direction,
                        BakerSurfaceHit& r_hit);
// The same cast for the world point; a hit also publishes the 3D brush at that point with the
// map editor's brush size.
bool pickBakerSurfacePoint(const Scene* p_scene, const Vector3& p_origin, const Vector3& p_direction,
                           BakerSurfaceHit& r_hit, float p_brushSize);
// The cast against one target group, for callers that already hold it.
bool castBakerSurface(BakerDestinationSceneObject* p_destination, const Vector3& p_origin,
                      const Vector3& p_direction, BakerSurfaceHit& r_hit);

// Lets a selected target group put BAKO and BAKS on the toolbar (the factory does not make
// them), painting through the map editor, and gives the standard guides the baker guide.
void installBakerTools();

}  // namespace orvo
