// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The mesh object's panel: the Transform drawer, "Mesh" (shadows, camera visibility, back
// faces, mirrored tangents, the tangent convention and calculation, and the minor "Info"
// drawer with the statistics) and "Subdivision" (mode, switch, level or PN tessellation,
// corners, PN smoothing, wireframe and geometry reduction).
//
// The subdivision rows are shown for the mode: PN Triangles edits the PN tessellation with the
// level spinner and shows "Smoothing"; only Catmull-Clark shows "Geometry Reduction"; Regular
// and PN store no reduction. Changes that rebuild the subdivision run under the wait cursor.
// The controls the rules reach are kept by the panel's own callbacks, never by the object.
#include <algorithm>
#include <cmath>
#include <memory>

#include "anim/animationdeformer.h"
#include "core/cursor.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/textbox.h"
#include "mesh/meshbuffer.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/pntrianglemesh.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "scenepanel/meshsceneobjectstatswindow.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

bool s_meshOpen = true;
bool s_infoOpen = false;
bool s_subdivisionOpen = true;

// The subdivision controls the mode rules show, hide and rebind; they live in the same panel
// as the callbacks that hold this record.
struct SubdivisionRows {
  AutoWindow* window = nullptr;
  Spinner* level = nullptr;
  TextBox* levelBox = nullptr;
  Control* smoothing[2] = {nullptr, nullptr};
  Control* wireframe = nullptr;
  Control* reduction = nullptr;
  // The statistics of the same panel, shown again after every rebuild; null without them.
  MeshSceneObjectStatsWindow* stats = nullptr;

  void showStats() const {
    if (stats) stats->syncTexts();
  }
};

MeshSubdivisionDescriptor& subdivisionOf(SceneObject& r_object) {
  return *static_cast<MeshSceneObject&>(r_object).subdivision;
}

// When subdivision is on: the generated data dropped and the level built again.
void modeChanged(MeshSceneObject& r_mesh) {
  MeshSubdivisionDescriptor& sd = *r_mesh.subdivision;
  if (sd.enabled) {
    CursorScope wait(CURSOR_WAIT);
    if (sd.adaptiveMesh) sd.adaptiveMesh->clear(false, false);
    r_mesh.setTessellationLevel(int32_t(sd.level), true);
    r_mesh.refreshStatsText();
  }
  r_mesh.refreshMaterialVertexModifiers();
}

// A level of 0 or below stores 1 (PN: a tessellation below 0 stores 0); then, when on, the
// subdivision regenerated at it.
void levelEdited(MeshSceneObject& r_mesh, int32_t p_value, TextBox* p_box) {
  MeshSubdivisionDescriptor& sd = *r_mesh.subdivision;
  const bool pn = sd.mode == SUBDIVISION_PN_TRIANGLES;
  if (pn)
    sd.setPnTessellation(uint32_t(std::max(p_value, 0)));
  else
    sd.setLevel(p_value <= 0 ? 1 : p_value);
  if (!sd.enabled) return;
  {
    CursorScope wait(CURSOR_WAIT);
    r_mesh.refreshTessellation(true);
    r_mesh.refreshMaterialVertexModifiers();
  }
  if (pn && p_box) p_box->setTextFormatted("%i", int(sd.pnTessellation));
}

// The PN surface re-evaluated for the new smoothing and the vertex data pushed to the GPU; the
// deformers or the material modifiers then pose or displace it again.
void smoothingEdited(MeshSceneObject& r_mesh) {
  MeshSubdivisionDescriptor& sd = *r_mesh.subdivision;
  if (!sd.enabled || sd.mode != SUBDIVISION_PN_TRIANGLES || !sd.pnTriangleMesh || !r_mesh.mesh) return;
  CursorScope wait(CURSOR_WAIT);
  sd.pnTriangleMesh->updateSmoothing(sd);
  sd.pnTriangleMesh->updateMesh(sd, *r_mesh.mesh);
  if (MeshBuffer* buffer = r_mesh.drawRecord.meshBuffer.get()) {
    if (r_mesh.staging.updateCPUMeshBuffer(r_mesh.mesh, *buffer)) r_mesh.staging.pushCPUToGPU(buffer->vertexBuffer());
    r_mesh.staging.releaseUploadBuffers();
  }
  Scene* scene = r_mesh.getScene();
  if (getAnimationDeformer(r_mesh, DEFORMER_NONE)) {
    applyAtTime(r_mesh, currentPoseTime(r_mesh), true);
    if (!r_mesh.hasVertexModifyingMaterial() && scene) scene->postMeshChange(&r_mesh, false);
  } else if (r_mesh.hasVertexModifyingMaterial()) {
    updateSubMeshMaterialModifiers(scene, &r_mesh, nullptr);
  } else if (scene) {
    scene->postMeshChange(&r_mesh, false);
  }
}

// What every build of the subdivision rows does for the current mode.
void applySubdivisionRules(const std::shared_ptr<SubdivisionRows>& p_shared, SmartReference<SceneObject> p_held) {
  const SubdivisionRows& p_rows = *p_shared;
  MeshSubdivisionDescriptor& sd = subdivisionOf(*p_held);
  const bool pn = sd.mode == SUBDIVISION_PN_TRIANGLES;
  const char* key = pn ? "material_subDivFlat_tessellation" : "scene_mesh_subdiv_level";
  for (ValueTracker* control : {static_cast<ValueTracker*>(p_rows.level), static_cast<ValueTracker*>(p_rows.levelBox)}) {
    control->setTooltip(key, false);
    TextBox* box = control == p_rows.levelBox ? p_rows.levelBox : nullptr;
    control->trackIntLambda(
        [p_held]() {
          if (!objectInScene(*p_held)) return 0;
          const MeshSubdivisionDescriptor& d = subdivisionOf(*p_held);
          return int32_t(d.mode == SUBDIVISION_PN_TRIANGLES ? d.pnTessellation : d.level);
        },
        [p_held, box, p_shared](int32_t p_value) {
          if (!objectInScene(*p_held)) return;
          levelEdited(static_cast<MeshSceneObject&>(*p_held), p_value, box);
          p_shared->showStats();
        });
  }
  for (Control* control : p_rows.smoothing) control->setHidden(!pn);
  p_rows.wireframe->setHidden(pn);
  p_rows.reduction->setHidden(sd.mode != SUBDIVISION_CATMULL_CLARK);
  if (sd.mode == SUBDIVISION_REGULAR || pn) sd.reduction = 0;
  p_rows.window->layout();
  p_rows.window->requestLayout();
}

SmartReference<CheckBox> meshCheck(AutoWindow& r_window, const char* p_label, const char* p_key) {
  SmartReference<CheckBox> check(new CheckBox(p_label));
  check->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(check.get()));
  return check;
}

SmartReference<ListBox> meshList(AutoWindow& r_window, const char* p_caption, std::initializer_list<const char*> p_rows,
                                 const char* p_key) {
  SmartReference<ListBox> list(new ListBox(p_caption));
  for (const char* row : p_rows) list->addLabel(row);
  list->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(list.get()));
  r_window.add(nullptr);
  return list;
}

// Returns the statistics window, null when there is none.
MeshSceneObjectStatsWindow* placeMeshDrawer(MeshSceneObject& r_mesh, SmartReference<SceneObject> p_held,
                                            AutoWindow& r_panel) {
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Mesh", &s_meshOpen, false);
  if (!window) return nullptr;
  MeshDrawRecord& record = r_mesh.drawRecord;
  // Below a shadow catcher the catcher decides how the surface is drawn.
  const bool caught = bool(r_mesh.getShadowCatcher());

  SmartReference<CheckBox> shadows = meshCheck(*window, "Cast Shadows", "scene_mesh_castshadows");
  trackObjectBool(*shadows, p_held, &record.castShadows);
  shadows->setEnabled(!caught);
  window->addStretchSpace();
  SmartReference<CheckBox> invisible = meshCheck(*window, "Invisible to Camera", "scene_mesh_invisible");
  trackObjectBool(*invisible, p_held, &record.invisibleToCamera);
  window->add(nullptr);
  SmartReference<CheckBox> cull = meshCheck(*window, "Cull Back Faces", "scene_mesh_cullbackfaces");
  trackObjectBool(*cull, p_held, &record.cullBackFaces);
  cull->setEnabled(!caught);
  window->addStretchSpace();
  // Deformed meshes are rewritten every frame from their inputs: nothing to fix on them.
  if (!hasMeshDeformation(r_mesh)) {
    SmartReference<CheckBox> mirrored = meshCheck(*window, "Fix Mirrored Tangents", "scene_mesh_fix_mirrored");
    mirrored->trackBoolLambda([p_held]() { return objectInScene(*p_held) && static_cast<MeshSceneObject&>(*p_held).getFixMirroredTangents(); },
                              [p_held](bool p_on) {
                                if (objectInScene(*p_held)) static_cast<MeshSceneObject&>(*p_held).setFixMirroredTangents(p_on);
                              });
  }
  window->add(nullptr);

  SmartReference<ListBox> space =
      meshList(*window, "Tangent Space", {"Pellivar", "Mikk", "Maya", "3DS Max"}, "scene_mesh_tangentspace");
  space->trackIntLambda([p_held]() { return objectInScene(*p_held) ? static_cast<MeshSceneObject&>(*p_held).drawRecord.tangentSpace : -1; },
                        [p_held](int32_t p_space) {
                          if (objectInScene(*p_held) && p_space >= 0) static_cast<MeshSceneObject&>(*p_held).setTangentSpace(p_space);
                        });
  SmartReference<ListBox> calculation =
      meshList(*window, "Tangent Calculation", {"Per-Pixel", "Per-Vertex"}, "scene_mesh_tangentinterpolation");
  calculation->trackIntLambda(
      [p_held]() { return objectInScene(*p_held) ? static_cast<MeshSceneObject&>(*p_held).drawRecord.tangentCalculation : -1; },
      [p_held](int32_t p_value) {
        if (!objectInScene(*p_held) || p_value < 0) return;
        auto& mesh = static_cast<MeshSceneObject&>(*p_held);
        mesh.setTangentCalculation(uint32_t(p_value));
        // The tangents are generated again for the new calculation.
        mesh.setTangentSpace(mesh.drawRecord.tangentSpace);
      });

  SmartReference<MeshSceneObjectStatsWindow> stats;
  if (record.meshBuffer) {
    stats = SmartReference<MeshSceneObjectStatsWindow>(
        new MeshSceneObjectStatsWindow(SmartReference<MeshSceneObject>(&r_mesh)));
    window->addSettingsDrawer(SmartReference<AutoWindow>(stats.get()), "Info", &s_infoOpen, true, 1);
    r_mesh.refreshStatsText();
    stats->syncTexts();
    stats->layout();
  }
  window->layout();
  return stats.get();
}

void placeSubdivisionDrawer(MeshSceneObject& r_mesh, SmartReference<SceneObject> p_held, AutoWindow& r_panel,
                            MeshSceneObjectStatsWindow* p_stats) {
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Subdivision", &s_subdivisionOpen, false);
  if (!window) return;
  MeshSubdivisionDescriptor& sd = *r_mesh.subdivision;
  auto rows = std::make_shared<SubdivisionRows>();
  rows->window = window.get();
  rows->stats = p_stats;
  auto rebuildAfter = [rows](SceneObject& r_object) {
    modeChanged(static_cast<MeshSceneObject&>(r_object));
    rows->showStats();
  };

  SmartReference<ListBox> mode =
      meshList(*window, "Mode", {"Catmull-Clark", "Regular", "PN Triangles"}, "scene_mesh_subdiv_geomode");
  mode->trackIntLambda([p_held]() { return objectInScene(*p_held) ? int32_t(subdivisionOf(*p_held).mode) : -1; },
                       [p_held, rows](int32_t p_mode) {
                         if (!objectInScene(*p_held) || p_mode < 0 || p_mode > 2) return;
                         subdivisionOf(*p_held).mode = uint32_t(p_mode);
                         applySubdivisionRules(rows, p_held);
                         modeChanged(static_cast<MeshSceneObject&>(*p_held));
                         rows->showStats();
                       });

  SmartReference<CheckBox> enable = meshCheck(*window, "Subdivide", "scene_mesh_subdiv_enable");
  enable->trackBoolLambda([p_held]() { return objectInScene(*p_held) && subdivisionOf(*p_held).enabled; },
                          [p_held, rows](bool p_on) {
                            if (!objectInScene(*p_held)) return;
                            subdivisionOf(*p_held).enabled = p_on;
                            {
                              CursorScope wait(CURSOR_WAIT);
                              static_cast<MeshSceneObject&>(*p_held).applySubdivisionEnabled();
                            }
                            rows->showStats();
                          });
  window->addStretchSpace();
  SmartReference<Spinner> level(new Spinner("Subdivision Level"));
  level->setStep(1.0f);
  SmartReference<TextBox> levelBox(new TextBox());
  window->add(SmartReference<Control>(level.get()));
  window->add(SmartReference<Control>(levelBox.get()));
  window->add(nullptr);
  rows->level = level.get();
  rows->levelBox = levelBox.get();

  SmartReference<CheckBox> sharpen = meshCheck(*window, "Sharpen Corners", "scene_mesh_subdiv_sharpen");
  sharpen->trackBoolLambda([p_held]() { return objectInScene(*p_held) && subdivisionOf(*p_held).sharpenCorners; },
                           [p_held, rebuildAfter](bool p_on) {
                             if (!objectInScene(*p_held)) return;
                             subdivisionOf(*p_held).sharpenCorners = p_on;
                             rebuildAfter(*p_held);
                           });
  window->add(nullptr);

  Slider* smoothing = addSliderRow(*window, p_held, "Smoothing", &sd.pnSmoothing, 0.0f, 1.0f, 1.0f,
                                   "material_subDivPN_smoothing", [rows](SceneObject& r_object, float* r_value, float p_new) {
                                     *r_value = std::clamp(p_new, 0.0f, 1.0f);
                                     smoothingEdited(static_cast<MeshSceneObject&>(r_object));
                                     rows->showStats();
                                   });
  rows->smoothing[0] = smoothing;
  rows->smoothing[1] = window->items[window->items.size() - 2].get();

  SmartReference<ListBox> wireframe = meshList(*window, "Wireframe", {"Isolines", "Polygons"}, "scene_mesh_subdiv_wireframe");
  wireframe->trackIntLambda([p_held]() { return objectInScene(*p_held) ? int32_t(subdivisionOf(*p_held).wireframeMode) : -1; },
                            [p_held, rebuildAfter](int32_t p_value) {
                              if (!objectInScene(*p_held) || p_value < 0 || p_value > 1) return;
                              subdivisionOf(*p_held).wireframeMode = uint32_t(p_value);
                              rebuildAfter(*p_held);
                            });
  rows->wireframe = wireframe.get();
  SmartReference<ListBox> reduction =
      meshList(*window, "Geometry Reduction", {"None", "Low", "Medium", "High"}, "scene_mesh_subdiv_reduction");
  reduction->trackIntLambda([p_held]() { return objectInScene(*p_held) ? int32_t(subdivisionOf(*p_held).reduction) : -1; },
                            [p_held, rebuildAfter](int32_t p_value) {
                              if (!objectInScene(*p_held) || p_value < 0 || p_value > 3) return;
                              subdivisionOf(*p_held).reduction = uint32_t(p_value);
                              rebuildAfter(*p_held);
                            });
  rows->reduction = reduction.get();
  applySubdivisionRules(rows, p_held);
}

}  // namespace

void placeMeshPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* mesh = dynamic_cast<MeshSceneObject*>(&r_object);
  if (!mesh || !mesh->mesh) return;
  placeTransformDrawer(r_object, r_panel);
  SmartReference<SceneObject> held(mesh);
  MeshSceneObjectStatsWindow* stats = placeMeshDrawer(*mesh, held, r_panel);
  placeSubdivisionDrawer(*mesh, held, r_panel, stats);
}

}  // namespace orvo
