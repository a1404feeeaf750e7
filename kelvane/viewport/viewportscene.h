// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportScene: the 3D view of the editor's current scene. A Viewport that looks through one
// camera (a camera of the scene, or its own temporary camera kept in the hidden camera scene
// "PELLIVAR://cameras"), renders the scene every frame with its own scene renderer and
// post-processor into its rectangle of the window, turns pointer input into camera navigation
// or hands it to the current viewport tool, moves the camera with Alt and W, A, S, D, Q, E,
// picks through its object-ID buffer, takes drops, steps through view modes and keeps the
// per-viewport view options.
//
//   animateSelf   camera list text, view-state hash (camera view + sky settings: a change bumps
//                 the scene's change counter, restarts the view-change clock and brings linked
//                 axis views along), tool animate, the channel preview of the current texture
//                 project (the shown map on the project's meshes, through channelPreviewGuide)
//   drawSelf      render options from the scene's render settings, the camera and the options;
//                 renderFrame, UI pass, upscale, post-process into the window, UI overlay, the
//                 render-aspect mask; the last frame's figures are kept in lastFrame
//
// The scene, the tool slot and the guides are shared by every viewport and asked for each
// time (viewport/viewportlink.h). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bounds.h"
#include "core/vector.h"

#include "render/scenerenderoptions.h"
#include "viewport/toolgesture.h"
#include "viewport/viewport.h"

namespace orvo {

class VPGuideTexturePreview;
class LayerProject;
class TextureResource;

class CameraSceneObject;
struct CameraView;
class Input;
class PostEffect;
class PostRender;
class Scene;
class SceneObject;
class SceneRender;
class VPRenderProgress;
struct ToolInput;
struct ViewportPickTargets;
struct PaintSample;
struct BrushSettings;

// Gives painting the active scene view's surface pick under a view ray (idempotent; every scene
// view installs it).
void installViewportPaintPicks();

// The figures of a viewport's last drawn frame.
struct ViewportFrameInfo {
  bool drawn = false;
  int32_t rect[4] = {0, 0, 0, 0};  // destination in output pixels: x, y from the top, w, h
  uint32_t renderWidth = 0;
  uint32_t renderHeight = 0;
  float frameScale[2] = {1.0f, 1.0f};
  float pixelScale = 1.0f;
  uint32_t samples = 0;
  bool rayTracing = false;
  uint32_t renderMode = 0;
  int32_t viewMode = 0;
  uint64_t hash = 0;  // of the frame's camera block
  std::vector<std::string> passes;  // profiler zones, when recorded
};

class Menu;
// Clears the check marks of a radio menu's rows and, recursively, of every submenu's.
void clearMenuChecks(Menu& r_menu);

class ViewportScene : public Viewport {
 public:
  static constexpr uint32_t kTypeCode = controlCode("VPSC");
  // The view kinds in stepping order.
  static const int32_t kViewModeOrder[28];
  // The view kinds' names by index (viewportscene_viewmodes.cpp).
  static const char* const kViewModeNames[28];

  ViewportScene();
  ~ViewportScene() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  void drawSelf() override;
  bool onKeyDown(const Input& p_input) override;
  float getMinWidth() override { return 50.0f; }
  float getMinHeight() override { return 50.0f; }

  void nextViewMode() override;
  void previousViewMode() override;
  void resetViewMode() override;
  matrix getViewMatrix() override;
  matrix getProjectionMatrix() override;
  uint64_t hashView() override;

  // Keyboard camera moves of one frame of p_seconds (the editor's active viewport only).
  void handleShortcuts(const Input& p_input, float p_seconds);
  // Shows view kind p_mode (any channel preview ends).
  void setViewMode(int32_t p_mode);
  // Shows map p_index of the selected texture project on its meshes (-1 the project's current
  // map); a map the project lacks, Mask aside, becomes the current map. Nothing without a
  // selected project.
  void setProjectMap(int32_t p_index);
  // The view-mode list's menu, rebuilt each time it opens; the list's label is the current
  // mode's name, or the shown map's with a selected project (viewportscene_viewmodes.cpp).
  void buildViewModeMenu();
  void refreshViewModeLabel();
  std::string viewModeLabel() const;
  // A texture project request: changed maps turn a map the project lost into the current map; a
  // new selection brings back the map shown before the project was deselected, or, without a
  // project, puts the shown map aside.
  void handleProjectRequest(bool p_mapsChanged, bool p_selectionChanged);
  // ---- The camera list (viewportscene_cameras.cpp) ----
  // Rebuilt each time the list opens: "Cameras" and "Lights" submenus, "Canvas" and the
  // standard views.
  void refreshCameraList();
  // After a scene change: an open list's rows rebuilt; a closed list shows the camera's name
  // at once (the rebuilt rows would leave it blank until the next pass).
  void updateCameraListAfterChange();
  // "Camera N" (N the cameras the scene had) at this viewport's camera, viewed and selected.
  void addNewCamera();
  // One of "Perspective", "Front", "Back", "Right", "Left", "Top", "Bottom" (0-6; others give
  // "Left") in the temporary view camera; p_frameScene frames the scene's meshes.
  void setStandardView(int32_t p_index, bool p_frameScene);
  static const char* standardViewName(int32_t p_index);
  void refreshCameraName() override;
  // The right-click menu (viewportscene_contextmenu.cpp): settles the selection, then offers
  // the selection's commands or the add commands; null while a modifier or a tool drag is on.
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  // "Select Material": focus on and select the material of what lies under the menu's point
  // (dimmed without a material editor, viewportLink().selectMaterial).
  void selectMaterialAtMenuPoint();
  // The Viewport Settings panel's controls for this viewport's options
  // (viewportscene_settings.cpp).
  void placeSettingsGUI(AutoWindow& r_panel) override;
  // Scene changes find the camera again by name; renames refresh the list.
  void handleEvent(Event* p_event) override;
  // The camera and view options to and from a layout record (viewportscene_state.cpp).
  void saveViewState(ViewportNodeState& r_state) override;
  void loadViewState(const ViewportNodeState& p_state) override;

  // ---- Cameras ----
  // The temporary camera, else the scene camera of cameraId, else the scene's main camera.
  CameraSceneObject* getCamera();
  void setCamera(CameraSceneObject* p_camera);
  void setViewCamera(CameraSceneObject* p_camera, bool p_owned, SceneObject* p_source);
  void lookThrough(SceneObject* p_object);
  bool isAxisView();
  bool isCameraLocked();
  // The camera scene, made by the first scene viewport; released only by releaseCameraScene.
  static Scene* cameraScene();
  // Every camera of the camera scene but its own "Main Camera".
  static std::vector<CameraSceneObject*> listViewCameras();
  // Drops the camera scene (before the GPU device closes at the end of a program or tool run).
  static void releaseCameraScene();

  // ---- View rays, projection, picking and tool input ----
  // The view ray through a point in root coordinates: its origin (w = 1) and its direction
  // (w = 0), the latter through the camera's lens distortion when p_applyLens is set.
  Vector4 getViewRayOrigin(float p_x, float p_y);
  Vector4 getViewRayDirection(float p_x, float p_y, bool p_applyLens);
  // A world point's viewport position: pixels from the viewport's bottom-left corner, depth and
  // clip w (see worldToScreen).
  Vector4 worldToViewport(const float (&p_point)[3]);
  // The camera's field of view and orthographic size widened to show the render output's
  // aspect when the camera fits the view to it; 0 without a camera.
  float effectiveFieldOfView();
  float effectiveOrthoSize();
  // Width over height of the frame that framing fills: the render output's when the camera fits
  // the view to it, else the viewport's.
  float framingAspect();
  // What lies under a root point, from the object-ID pick buffer and the exact triangle test;
  // p_flags set accepts a buffer rendered before the last scene change.
  void pick(ViewportPickHit& r_hit, float p_x, float p_y, uint32_t p_flags) override;
  // Renders the object-ID pick buffer unless its camera key (and, unless p_keepIfUnchanged,
  // its view key with the scene's change counter) is unchanged.
  void updatePickBuffer(bool p_force, bool p_keepIfUnchanged) override;
  // The tool input record for the input surface's current state, or for a root point (the
  // previous position is the same point, the movement 0).
  void makeToolInput(ToolInput& r_input);
  void makeToolInputAt(ToolInput& r_input, float p_x, float p_y);
  // The paint sample under a control-local point through the surface pick (with the layer
  // painter's pick option), finished for the brush; false when no sub-mesh is there.
  // sampleAtScreenInProject also needs a sub-mesh of the current texture project (when one is
  // current) and sets the hit ray from the view ray.
  bool sampleAtScreen(float p_x, float p_y, PaintSample& r_sample, const BrushSettings& p_brush);
  bool sampleAtScreenInProject(float p_x, float p_y, PaintSample& r_sample, const BrushSettings& p_brush);
  // ID renders of the pick buffer since construction (tools and tests read it).
  uint32_t pickRenderCount = 0;

  // ---- Camera navigation ----
  // Focus of the depth of field on what lies under a root point (undo "Set Camera Focus");
  // false when nothing lies there (or the camera is locked) and the focus is as it was.
  bool setCameraFocusAt(float p_x, float p_y);
  // One wheel step: a dolly, or with p_changeFieldOfView a change of the field of view (the
  // orthographic view size).
  void zoomStep(float p_amount, bool p_changeFieldOfView);
  // Aims the camera at the surface point under a root pixel, keeping its distance to it.
  void frameCameraAt(int32_t p_x, int32_t p_y);
  // Turns the scene's sky by p_dx x 0.5 degrees.
  void rotateSceneSky(float p_dx);
  void frameSelection() override;
  void frameAll() override;
  // Brings the linked axis views in line with this one's camera; p_box (min x, y, z, max x, y,
  // z) may be empty (a minimum above its maximum).
  void syncLinkedViewports(const Bounds& p_box);
  // ---- Drops ----
  // A material, library asset or layers payload dropped at a root point: handed with the object
  // under it to the material assignment, a model asset imported wherever it lands. False when
  // the point is outside the viewport or the payload is of another kind.
  bool dragDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload);
  // Each frame of a drag: the drag guide's texture for the payload over this view.
  void refreshDragGuideForDrag();
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  // Set while the current tool owns a press: drags go to it until the release.
  static bool toolDragActive;

  // The frame options of the current camera and settings, as drawSelf derives them (before the
  // frame runs); false without a scene or camera.
  bool buildFrameOptions(SceneRenderOptions& r_options, float& r_frameScaleX, float& r_frameScaleY);
  // Darkens the parts of the viewport outside the render output's aspect and draws the frame's
  // edge lines (in the GUI batch, viewport coordinates).
  void drawRenderAspectMask(float p_opacity);

  SmartReference<SceneRender> sceneRender;
  int32_t denoiseKind = -1;  // the denoise backend kind last asked for the renderer (-1: none yet)
  // The viewport's own map preview (the shown project map), drawn before the scene's guides.
  SmartReference<VPGuideTexturePreview> channelPreviewGuide;
  SmartReference<PostRender> postRender;
  bool acceptsInput = true;
  bool modifierAtPress = false;
  uint64_t viewStateHash = 0;
  uint64_t toolStateHash = 0;
  SmartReference<VPRenderProgress> renderProgress;
  int32_t antiAliasing = 1;  // 0 None, 1 Temporal
  int32_t resolution = 1;    // 0 Low, 1 Standard, 2 High DPI
  bool wireframe = false;
  float wireframeColor[3] = {0.902f, 0.902f, 0.902f};
  float wireframeStrength = 0.5f;
  bool showScaleReference = false;
  float scaleReferenceColor[4] = {0.9f, 0.9f, 0.9f, 1.0f};
  int32_t selectionBehavior = 1;  // 0 None, 1 Fade, 2 Always On
  bool showGuides = true;
  bool independentCenter = true;
  bool independentScale = true;
  int32_t viewMode = 0;
  UpscalerSettings upscaler;
  std::string cameraName;
  uint64_t cameraId = 0;
  SmartReference<CameraSceneObject> viewCamera;
  uint64_t lookThroughId = 0;
  float panAnchor[4] = {0, 0, 0, 0};
  bool previewComposite = true;   // the preview shows the composite, else the selected layer
  int32_t channel = 24;           // project map shown: 24 none, -1 the project's current map
  int32_t previousChannel = 24;   // shown before the project was deselected
  SmartReference<TextureResource> channelPreviewTexture;
  uint64_t channelPreviewHash = 0xCBF29CE484222325ull;  // of what channelPreviewTexture shows
  std::string channelName;        // display name of the map last shown

  // Record the profiler zones of every frame into lastFrame.passes (tools and tests).
  bool recordPasses = false;
  ViewportFrameInfo lastFrame;

 private:
  // The post effect of frames that are not full quality, made at the first such frame: a post
  // effect bakes its colour curves into a texture when it is made, once per view, not per frame.
  std::unique_ptr<PostEffect> m_defaultPostEffect;
  // The input surface's pointer hooks (viewportscene_navigation.cpp): navigation by the binding
  // tables, else the current tool's press, drag, release and move; the wheel; the camera button.
  void onSurfacePress();
  void onSurfaceRelease();
  void onSurfaceDrag();
  void onSurfaceHover();
  void onSurfaceWheel();
  void onCameraButtonPress();
  // The pan anchor of a pan press at a root point.
  void computePanAnchor(float p_x, float p_y);
  // A pan drag step with the cursor at a root point and the event's movement.
  void panStep(CameraSceneObject& r_camera, float p_x, float p_y, float p_dx, float p_dy);
  // The camera's view record with the viewport's size and the effective field of view and
  // orthographic size; false without a camera.
  bool buildRayView(CameraView& r_view);
  // The ID render into the pick targets and its read-back into pickTexture.
  void renderPickBuffer(Scene& r_scene, uint32_t p_width, uint32_t p_height);
  void fillToolInput(ToolInput& r_input, float p_x, float p_y, float p_dx, float p_dy);
  // The camera list shows the name.
  void showCameraName(const std::string& p_name);
  // The view-state hash: the camera's view and the sky's settings.
  uint64_t computeViewStateHash(CameraSceneObject& r_camera, Scene& r_scene);
  // The shown project map on the project's meshes, or the preview reset (animateSelf).
  void updateChannelPreview();
  void resetChannelPreview();
  // A preview is drawn over the meshes: this view's channel preview or the shared one.
  bool previewActive() const;

  // A texture canvas record's own fields, kept for the next save while the canvas view is not
  // built (such a record is shown as a scene view).
  // The camera fields last read, written back while the viewport has no camera.
  struct SavedCamera {
    uint64_t id = 0;
    std::string name = "Main Camera";
    std::string viewName;
    float values[9] = {0.0f, 0.0f, 0.0f, 0.0f, -45.0f, 0.0f, 1.0f, 45.0f, 0.0f};
  } m_savedCamera;
  // The view options and canvas fields of saveViewState.
  void saveOptions(ViewportNodeState& r_state);
  struct CanvasFields {
    bool isCanvas = false;
    float canvasPanX = 0.0f, canvasPanY = 0.0f, canvasZoom = 1.0f;
  } m_canvasState;
  float m_menuPoint[2] = {0.0f, 0.0f};  // root point of the last context menu
  ToolGesture m_gesture;
  float m_moveDelay = 0.25f;
  // The texture project last seen current: a deselection posts no request, so the change is
  // noticed here.
  const LayerProject* m_seenProject = nullptr;
  std::unique_ptr<ViewportPickTargets> m_pickTargets;
};

}  // namespace orvo
