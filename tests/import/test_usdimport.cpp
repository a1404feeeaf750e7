// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The USD importers on stages held in memory: UsdPreviewSurface inputs onto the material slots,
// the program's own material text under the three import modes, the mesh conversion's
// triangulation, and camera limits and colour curve points that are no numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "import/usd/modelloaderusd.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "resource/resource.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/fog.h"
#include "scene/fogsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/turntablesceneobject.h"
#include "usd/usdstage.h"
#include "usd/usdwriter.h"

namespace orvo {
namespace {

class UsdImportTest : public ::testing::Test {
 protected:
  UsdImportTest() : scene(new Scene(false)) { options.scene = scene.get(); }

  // A stage of the text; the context points at it.
  void open(const std::string& p_text) {
    std::string error;
    stage = usd::UsdStage::openFromMemory(reinterpret_cast<const uint8_t*>(p_text.data()), p_text.size(), "t.usda", error);
    ASSERT_TRUE(stage) << error;
    context.options = &options;
    context.stage = stage.get();
    context.folder = "/stage/";
  }
  uint32_t prim(const char* p_path) {
    const int64_t index = stage->findPrim(p_path);
    EXPECT_GE(index, 0) << p_path;
    return uint32_t(index < 0 ? 0 : index);
  }
  // A mesh bound to a material whose preview surface holds the inputs.
  SmartReference<MaterialResource> preview(const std::string& p_name, const std::string& p_inputs) {
    open("#usda 1.0\ndef Mesh \"M\" { rel material:binding = </" + p_name + "> }\n" + "def Material \"" + p_name +
         "\" { token outputs:surface.connect = </" + p_name + "/S.outputs:surface>\n def Shader \"S\" {\n" + p_inputs +
         "\n} }\n");
    return importUSDMaterial(prim("/M"), context);
  }

  SmartReference<Scene> scene;
  ModelLoadOptions options;
  USDImportContext context;
  std::unique_ptr<usd::UsdStage> stage;
};

std::string label(const MaterialResource& p_material, int32_t p_slot) {
  SmartReference<MaterialSubroutine> sub = p_material.getSubroutine(p_slot);
  return sub ? sub->getDisplayName() : "";
}

float floatField(const MaterialResource& p_material, int32_t p_slot, const char* p_field) {
  float value = -999.0f;
  if (SmartReference<MaterialSubroutine> sub = p_material.getSubroutine(p_slot)) sub->getFloatField(p_field, value);
  return value;
}

// Camera limits that are no numbers keep their defaults, with a warning naming the camera; a
// minimum above its maximum is kept as written.
TEST_F(UsdImportTest, CameraLimitsThatAreNoNumbersKeepTheirDefaults) {
  open("#usda 1.0\ndef Camera \"C\" { float orvoOrbitRadius = 5 float3 orvoMinAngles = (nan, 30, 0) "
       "float3 orvoMaxAngles = (10, inf, 0) float orvoMaxOrbitRadius = -inf float orvoMinOrbitRadius = 2 }\n"
       "def Camera \"D\" { float orvoOrbitRadius = 5 float3 orvoMinAngles = (40, 30, 0) "
       "float3 orvoMaxAngles = (10, 20, 0) }\n");
  const uint32_t from = logEntryCount();
  SmartReference<SceneObject> c = importUSDCamera(prim("/C"), context);
  SmartReference<SceneObject> d = importUSDCamera(prim("/D"), context);
  ASSERT_TRUE(c && d);
  const CameraLimits& l = static_cast<CameraSceneObject&>(*c).limits;
  EXPECT_EQ(l.limMinA[0], -45.0f);
  EXPECT_EQ(l.limMinA[1], 30.0f);
  EXPECT_EQ(l.limMaxA[0], 10.0f);
  EXPECT_EQ(l.limMaxA[1], 90.0f);
  EXPECT_EQ(l.limMaxR, 0.0f);
  EXPECT_EQ(l.limMinR, 2.0f);
  const CameraLimits& m = static_cast<CameraSceneObject&>(*d).limits;
  EXPECT_EQ(m.limMinA[0], 40.0f);
  EXPECT_EQ(m.limMaxA[0], 10.0f);
  int warnings = 0;
  for (uint32_t i = from; i < logEntryCount(); ++i) {
    LogEntry entry;
    if (getLogEntry(i, entry) && entry.text.find("has limits that are not numbers") != std::string::npos) {
      ++warnings;
      EXPECT_NE(entry.text.find("camera /C "), std::string::npos) << entry.text;
    }
  }
  EXPECT_EQ(warnings, 1);
}

// Colour curve points that are no numbers are left out and the rest get their derivatives
// again, with a warning naming the camera and the curve; a curve with none left keeps its own.
TEST_F(UsdImportTest, ColorCurvePointsThatAreNoNumbersAreLeftOut) {
  open("#usda 1.0\ndef Camera \"C\" { int orvoColorCurveFloatCount = 3 "
       "float3[] orvoColorCurveRGB = [(0, 0, 0), (0.5, nan, 0), (1, 1, 0)] "
       "float3[] orvoColorCurveR = [(0, 0, 0), (0.5, 0.8, inf), (1, 1, 0)] "
       "float3[] orvoColorCurveG = [(nan, 0, 0)] float3[] orvoColorCurveB = [(0, 0.5, 0), (1, 1, 0)] }\n");
  const uint32_t from = logEntryCount();
  SmartReference<SceneObject> c = importUSDCamera(prim("/C"), context);
  ASSERT_TRUE(c);
  const ColorCurveSet& curves = static_cast<CameraSceneObject&>(*c).postEffect.colorCurves;
  ASSERT_EQ(curves.master.points.size(), 2u);
  EXPECT_EQ(curves.master.points[1].y, 1.0f);
  ASSERT_EQ(curves.red.points.size(), 3u);
  for (const Spline::Point& point : curves.red.points) EXPECT_TRUE(std::isfinite(point.d2));
  EXPECT_EQ(curves.red.points[1].y, 0.8f);
  ASSERT_EQ(curves.green.points.size(), 2u);
  EXPECT_EQ(curves.green.points[1].x, 1.0f) << "the green curve keeps its own points";
  ASSERT_EQ(curves.blue.points.size(), 2u);
  EXPECT_EQ(curves.blue.points[0].y, 0.5f);
  int warnings = 0;
  for (uint32_t i = from; i < logEntryCount(); ++i) {
    LogEntry entry;
    if (getLogEntry(i, entry) && entry.text.find("has points that are not numbers") != std::string::npos) {
      ++warnings;
      EXPECT_NE(entry.text.find("camera /C: orvoColorCurve"), std::string::npos) << entry.text;
    }
  }
  EXPECT_EQ(warnings, 3);
}

// Post-effect, flare and motion-blur settings of a camera that are no numbers (any one value of
// a colour) keep the camera's own, with one warning naming the camera and them: each reaches the
// frame, which NaN would blank. Numbers are still taken as written.
TEST_F(UsdImportTest, CameraPostEffectsThatAreNoNumbersKeepTheCamerasOwn) {
  struct Row {
    const char* attribute;  // its declaration, with a value that is no number
    float (*field)(const CameraSceneObject&);
  };
  const Row rows[] = {
      {"float3 orvoExposureColor = (2, nan, 1)", [](const CameraSceneObject& c) { return c.postEffect.brightness[0]; }},
      {"float orvoToneHighlights = nan", [](const CameraSceneObject& c) { return c.postEffect.highlights; }},
      {"float orvoToneMidtones = inf", [](const CameraSceneObject& c) { return c.postEffect.midtones; }},
      {"float orvoToneShadows = -inf", [](const CameraSceneObject& c) { return c.postEffect.shadows; }},
      {"float orvoToneClarity = nan", [](const CameraSceneObject& c) { return c.postEffect.clarity; }},
      {"float4 orvoPostContrast = (1, 1, 1, nan)", [](const CameraSceneObject& c) { return c.postEffect.contrast[3]; }},
      {"float4 orvoPostContrastCenter = (nan, 1, 1, 1)", [](const CameraSceneObject& c) { return c.postEffect.bias[3]; }},
      {"float4 orvoPostSaturation = (1, inf, 1, 1)", [](const CameraSceneObject& c) { return c.postEffect.saturation[0]; }},
      {"float orvoSharpenStrength = nan", [](const CameraSceneObject& c) { return c.postEffect.sharpen; }},
      {"float orvoSharpenLimit = nan", [](const CameraSceneObject& c) { return c.postEffect.sharpenLimit; }},
      {"float orvoBloomBrightness = nan", [](const CameraSceneObject& c) { return c.postEffect.bloomColor[3]; }},
      {"float3 orvoBloomColor = (nan, 0, 0)", [](const CameraSceneObject& c) { return c.postEffect.bloomColor[1]; }},
      {"float orvoBloomSize = inf", [](const CameraSceneObject& c) { return c.postEffect.bloomSize; }},
      {"float orvoVignetteStrength = nan", [](const CameraSceneObject& c) { return c.postEffect.vignette[3]; }},
      {"float3 orvoVignetteColor = (1, 1, nan)", [](const CameraSceneObject& c) { return c.postEffect.vignette[0]; }},
      {"float orvoVignetteSoftness = nan", [](const CameraSceneObject& c) { return c.postEffect.vignetteCurve; }},
      {"float orvoGrainIntensity = nan", [](const CameraSceneObject& c) { return c.postEffect.filmGrainIntensity; }},
      {"float orvoGrainDirtIntensity = nan", [](const CameraSceneObject& c) { return c.postEffect.filmGrainDirtIntensity; }},
      {"float orvoGrainDirtDensity = nan", [](const CameraSceneObject& c) { return c.postEffect.filmGrainDirtDensity; }},
      {"float orvoGrainDirtSize = nan", [](const CameraSceneObject& c) { return c.postEffect.filmGrainDirtSize; }},
      {"float orvoFlareStrength = nan", [](const CameraSceneObject& c) { return c.flareStrength; }},
      {"float orvoFlareCoating = nan", [](const CameraSceneObject& c) { return c.flareCoating; }},
      {"float orvoFlareSize = -inf", [](const CameraSceneObject& c) { return c.flareSize; }},
      {"float orvoMotionBlurShutterSpeed = nan", [](const CameraSceneObject& c) { return c.shutterSpeed; }},
      {"float orvoDistortionBarrel = nan", [](const CameraSceneObject& c) { return c.postEffect.barrel; }},
      {"float orvoChromaticIntensity = nan", [](const CameraSceneObject& c) { return c.postEffect.chromaticAberration[3]; }},
      {"float3 orvoChromaticAberration = (0, nan, 0)",
       [](const CameraSceneObject& c) { return c.postEffect.chromaticAberration[0]; }},
  };
  std::string text = "#usda 1.0\ndef Camera \"Bare\" { }\ndef Camera \"Post\" {";
  for (const Row& row : rows) text += std::string(" ") + row.attribute;
  text += " }\ndef Camera \"Graded\" { float3 orvoExposureColor = (2, 1, 0.5) float orvoFlareSize = 3 }\n";
  open(text);
  SmartReference<SceneObject> bare = importUSDCamera(prim("/Bare"), context);
  const uint32_t from = logEntryCount();
  SmartReference<SceneObject> post = importUSDCamera(prim("/Post"), context);
  SmartReference<SceneObject> graded = importUSDCamera(prim("/Graded"), context);
  ASSERT_TRUE(bare && post && graded);
  const CameraSceneObject& own = static_cast<CameraSceneObject&>(*bare);
  for (const Row& row : rows)
    EXPECT_EQ(row.field(static_cast<CameraSceneObject&>(*post)), row.field(own)) << row.attribute;
  const CameraSceneObject& g = static_cast<CameraSceneObject&>(*graded);
  EXPECT_EQ(g.postEffect.brightness[0], 2.0f);
  EXPECT_EQ(g.postEffect.brightness[2], 0.5f);
  EXPECT_EQ(g.flareSize, 3.0f);
  int warnings = 0;
  for (uint32_t i = from; i < logEntryCount(); ++i) {
    LogEntry entry;
    if (getLogEntry(i, entry) && entry.text.find("are not numbers; the camera keeps its own") != std::string::npos) {
      ++warnings;
      EXPECT_NE(entry.text.find("camera /Post: orvoExposureColor, orvoToneHighlights,"), std::string::npos) << entry.text;
      EXPECT_NE(entry.text.find(", orvoChromaticAberration are"), std::string::npos) << entry.text;
    }
  }
  EXPECT_EQ(warnings, 1);
}

// Fog, backdrop and turntable settings that are no numbers (any one value of the colour) keep
// the object's own, with one warning naming the object and them: the fog's distance would turn
// its shading to NaN, an opacity of NaN hid the backdrop and a spin rate of NaN sent everything
// on the turntable to nowhere. Numbers are still taken as written.
TEST_F(UsdImportTest, SceneSettingsThatAreNoNumbersKeepTheObjectsOwn) {
  open("#usda 1.0\n"
       "def Xform \"BareFog\" { }\n"
       "def Xform \"Fog\" { float3 orvoFogColor = (1, nan, 1) float orvoFogDistance = nan "
       "float orvoFogOpacity = nan float orvoFogSkyIllum = inf float orvoFogLightIllum = -inf "
       "float orvoFogDispersion = nan }\n"
       "def Xform \"ThinFog\" { float orvoFogOpacity = 0.25 float orvoFogSkyIllum = 3 }\n"
       "def Xform \"Backdrop\" { float orvoBackdropAlpha = nan }\n"
       "def Xform \"HalfBackdrop\" { float orvoBackdropAlpha = 0.5 }\n"
       "def Xform \"Turntable\" { bool orvoEnableSpin = 1 float orvoSpinRate = nan }\n"
       "def Xform \"FastTurntable\" { bool orvoEnableSpin = 1 float orvoSpinRate = 90 }\n");
  SmartReference<SceneObject> bare = importUSDFog(prim("/BareFog"), context);
  const uint32_t from = logEntryCount();
  SmartReference<SceneObject> fog = importUSDFog(prim("/Fog"), context);
  SmartReference<SceneObject> thin = importUSDFog(prim("/ThinFog"), context);
  SmartReference<SceneObject> backdrop = importUSDBackdrop(prim("/Backdrop"), context);
  SmartReference<SceneObject> half = importUSDBackdrop(prim("/HalfBackdrop"), context);
  SmartReference<SceneObject> turntable = importUSDTurntable(prim("/Turntable"), context);
  SmartReference<SceneObject> fast = importUSDTurntable(prim("/FastTurntable"), context);
  ASSERT_TRUE(bare && fog && thin && backdrop && half && turntable && fast);

  const Fog& own = *static_cast<FogSceneObject&>(*bare).getFog();
  const Fog& read = *static_cast<FogSceneObject&>(*fog).getFog();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read.color[i], own.color[i]) << i;
  EXPECT_EQ(read.distance, own.distance);
  EXPECT_EQ(read.opacity, own.opacity);
  EXPECT_EQ(read.skyIllumination, own.skyIllumination);
  EXPECT_EQ(read.lightIllumination, own.lightIllumination);
  EXPECT_EQ(read.dispersion, own.dispersion);
  const FogPassValues shading = fogPassValues(read);
  EXPECT_TRUE(std::isfinite(shading.inverseDistance) && std::isfinite(shading.skyIllumination) &&
              std::isfinite(shading.lightIllumination));
  EXPECT_EQ(static_cast<FogSceneObject&>(*thin).getFog()->opacity, 0.25f);
  EXPECT_EQ(static_cast<FogSceneObject&>(*thin).getFog()->skyIllumination, 3.0f);

  EXPECT_EQ(static_cast<BackdropSceneObject&>(*backdrop).backdrop.alpha, 1.0f);
  EXPECT_EQ(static_cast<BackdropSceneObject&>(*half).backdrop.alpha, 0.5f);
  const TurntableSceneObject& spun = static_cast<TurntableSceneObject&>(*turntable);
  EXPECT_EQ(spun.spinRate, TurntableSceneObject(scene.get()).spinRate);
  EXPECT_TRUE(std::isfinite(spun.spinAngleAt(2.0f)));
  EXPECT_EQ(static_cast<TurntableSceneObject&>(*fast).spinAngleAt(1.0f), 90.0f);

  std::vector<std::string> warnings;
  for (uint32_t i = from; i < logEntryCount(); ++i) {
    LogEntry entry;
    if (getLogEntry(i, entry) && entry.text.find("in place of values that are no numbers") != std::string::npos)
      warnings.push_back(entry.text);
  }
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("fog /Fog keeps its own orvoFogColor, orvoFogDistance, orvoFogOpacity, "
                             "orvoFogSkyIllum, orvoFogLightIllum, orvoFogDispersion in place"),
            std::string::npos)
      << warnings[0];
  EXPECT_NE(warnings[1].find("backdrop /Backdrop keeps its own orvoBackdropAlpha in place"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[2].find("turntable /Turntable keeps its own orvoSpinRate in place"), std::string::npos) << warnings[2];
}

// A camera leaving out its lens or film back takes the schema's 50 mm lens and 15.2908 mm film
// (a bare camera frames 17.39 degrees, an orthographic one 1.529 units), where it got no field
// of view at all; a lens of no length is the schema's (our own files' the 45 mm a camera starts
// with, where the field of view was NaN), and an f-stop, focus, exposure or orbit
// radius that is no number leaves the camera's own.
TEST_F(UsdImportTest, CameraLensesLeftOutOrNoLengthTakeTheSchemaDefaults) {
  open("#usda 1.0\n(\n metersPerUnit = 1\n)\n"
       "def Camera \"Bare\" { }\n"
       "def Camera \"FocalOnly\" { float focalLength = 35 }\n"
       "def Camera \"Zero\" { float focalLength = 0 float verticalAperture = 24 }\n"
       "def Camera \"Nan\" { float focalLength = nan float verticalAperture = -1 float fStop = nan "
       "float focusDistance = inf float exposure = nan }\n"
       "def Camera \"Unfocused\" { float focalLength = 50 float verticalAperture = 24 float fStop = 0 "
       "float focusDistance = 0 float exposure = 1.5 }\n"
       "def Camera \"OrthoBare\" { token projection = \"orthographic\" }\n"
       "def Camera \"OwnNan\" { float orvoOrbitRadius = nan float orvoFocalLength = 50 int orvoDOFMode = 1 "
       "float orvoDOFFocus = nan float orvoDOFAperture = inf float orvoDOFAnamorphicRatio = nan "
       "bool orvoStickyFocus = 1 float3 orvoStickyPoint = (1, nan, 2) }\n"
       "def Camera \"OwnPoint\" { float orvoOrbitRadius = 4 bool orvoStickyFocus = 1 "
       "float3 orvoStickyPoint = (1, 3, 2) }\n"
       "def Camera \"OwnLensNan\" { float orvoOrbitRadius = 4 float orvoFocalLength = nan }\n");
  struct Row {
    const char* path;
    float fieldOfView, fStop, focus, exposure, orthoHeight;
  };
  const Row rows[] = {
      {"/Bare", 17.3873f, 2.8284271f, 10.0f, 1.0f, 0.0f},
      {"/FocalOnly", 24.6443f, 2.8284271f, 10.0f, 1.0f, 0.0f},
      {"/Zero", 26.9915f, 2.8284271f, 10.0f, 1.0f, 0.0f},
      {"/Nan", 17.3873f, 2.8284271f, 10.0f, 1.0f, 0.0f},
      {"/Unfocused", 26.9915f, 2.8284271f, 10.0f, 2.5f, 0.0f},
      {"/OrthoBare", 17.3873f, 2.8284271f, 10.0f, 1.0f, 1.52908f},
      {"/OwnLensNan", 29.8628f, 2.8284271f, 10.0f, 1.0f, 0.0f},
  };
  {
    // One of our own files holding no numbers for its orbit, focus and sticky point keeps the camera's own.
    SmartReference<SceneObject> object = importUSDCamera(prim("/OwnNan"), context);
    ASSERT_TRUE(object);
    const CameraSceneObject& camera = static_cast<CameraSceneObject&>(*object);
    EXPECT_EQ(camera.orbitDistance, 0.0f);
    EXPECT_EQ(camera.dofMode, 1);
    EXPECT_EQ(camera.focusDistance, 10.0f);
    EXPECT_NEAR(camera.fStop, 2.8284271f, 1e-5f);
    EXPECT_EQ(camera.anamorphicRatio, 1.0f);
    EXPECT_TRUE(camera.stickyFocus);
    EXPECT_EQ(camera.focusPoint[1], 0.0f);
    SmartReference<SceneObject> pointed = importUSDCamera(prim("/OwnPoint"), context);
    ASSERT_TRUE(pointed);
    EXPECT_EQ(static_cast<CameraSceneObject&>(*pointed).focusPoint[1], 3.0f);
  }
  for (const Row& row : rows) {
    SmartReference<SceneObject> object = importUSDCamera(prim(row.path), context);
    ASSERT_TRUE(object) << row.path;
    const CameraSceneObject& camera = static_cast<CameraSceneObject&>(*object);
    EXPECT_NEAR(camera.view.fieldOfView, row.fieldOfView, 1e-3f) << row.path;
    EXPECT_NEAR(camera.fStop, row.fStop, 1e-5f) << row.path;
    EXPECT_EQ(camera.focusDistance, row.focus) << row.path;
    EXPECT_EQ(camera.postEffect.brightness[3], row.exposure) << row.path;
    if (row.orthoHeight > 0.0f) {
      EXPECT_NEAR(camera.view.orthoHeight, row.orthoHeight, 1e-5f) << row.path;
    }
  }
}

TEST_F(UsdImportTest, PreviewSurfaceInputsFillTheSlots) {
  struct Case {
    const char* inputs;
    int32_t slot;
    const char* subroutine;  // "" for an empty slot
    const char* field;
    float value;
  };
  const Case cases[] = {
      {"int inputs:useSpecularWorkflow = 0\nfloat inputs:metallic = 0.8", 7, "Metalness", "Metalness", 0.8f},
      // No workflow input: the metallic workflow, the surface's default, when it gives a metalness.
      {"float inputs:metallic = 0.8", 7, "Metalness", "Metalness", 0.8f},
      {"color3f inputs:specularColor = (0.5, 0.5, 0.5)", 7, "", nullptr, 0.0f},
      {"float inputs:roughness = 0.4", 7, "", nullptr, 0.0f},
      {"int inputs:useSpecularWorkflow = 0", 7, "Metalness", "Metalness", 0.0f},
      {"int inputs:useSpecularWorkflow = 1\ncolor3f inputs:specularColor = (0.5, 0.5, 0.5)", 7, "Specular", nullptr, 0.0f},
      {"float inputs:roughness = 0.4", 6, "Roughness", "Roughness", 0.4f},
      // Inputs left out, or declared with no value, hold the surface's defaults.
      {"float inputs:opacity = 1", 6, "Roughness", "Roughness", 0.5f},
      {"float inputs:roughness", 6, "Roughness", "Roughness", 0.5f},
      {"int inputs:useSpecularWorkflow = 0\nfloat inputs:metallic", 7, "Metalness", "Metalness", 0.0f},
      {"color3f inputs:emissiveColor", 11, "", nullptr, 0.0f},
      {"float inputs:opacity", 13, "", nullptr, 0.0f},
      {"float inputs:opacity = 1", 13, "", nullptr, 0.0f},
      {"float inputs:opacity = 0.5\nfloat inputs:opacityThreshold = 0.3", 13, "Cutout", "Threshold", 0.3f},
      {"float inputs:opacity = 0.5\nfloat inputs:opacityThreshold = 0.3", 13, "Cutout", "Alpha", 0.5f},
      {"float inputs:opacity = 0.5", 13, "Dither", "Alpha", 0.5f},
      {"color3f inputs:emissiveColor = (4, 2, 0)", 11, "Emissive", "Intensity", 4.0f},
      {"color3f inputs:emissiveColor = (0.5, 0.5, 0.5)", 11, "Emissive", "Intensity", 1.0f},
      {"color3f inputs:emissiveColor = (0, 0, 0)", 11, "", nullptr, 0.0f},
      {"float inputs:clearcoat = 1\nfloat inputs:ior = 1.4", 10, "Refractive Index", "Refractive Index", 1.4f},
      {"float inputs:clearcoat = 1\nfloat inputs:ior = 1.4", 9, "Roughness", nullptr, 0.0f},
      {"float inputs:clearcoat = 1\nfloat inputs:ior = 1.4", 8, "GGX", nullptr, 0.0f},
      {"float inputs:clearcoat = 0.5", 10, "Specular", "Intensity", 0.5f},
      {"float inputs:clearcoat = 0.5", 9, "Roughness", "Roughness", 0.01f},
      {"float inputs:clearcoat = 0.5\nfloat inputs:clearcoatRoughness = 0.3", 9, "Roughness", "Roughness", 0.3f},
      {"float inputs:clearcoat = 0", 10, "", nullptr, 0.0f},
      {"float inputs:clearcoat = 0", 8, "", nullptr, 0.0f},
      // Values that are no finite number read as an unreadable value does (1).
      {"float inputs:roughness = nan", 6, "Roughness", "Roughness", 1.0f},
      {"float inputs:roughness = 1e39", 6, "Roughness", "Roughness", 1.0f},
      {"int inputs:useSpecularWorkflow = 0\nfloat inputs:metallic = -inf", 7, "Metalness", "Metalness", 1.0f},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "PreviewCase" + std::to_string(k++);
    SmartReference<MaterialResource> material = preview(name, c.inputs);
    ASSERT_TRUE(material) << c.inputs;
    EXPECT_EQ(label(*material, c.slot), c.subroutine) << c.inputs;
    if (c.field) {
      EXPECT_NEAR(floatField(*material, c.slot, c.field), c.value, 1e-6) << c.inputs << " " << c.field;
    }
  }
  SmartReference<MaterialResource> glow = preview("Glow", "color3f inputs:emissiveColor = (4, 2, 0)");
  float rgb[3] = {};
  ASSERT_TRUE(glow->getSubroutine(11)->getColorField("Glow", rgb));
  EXPECT_FLOAT_EQ(rgb[1], 0.5f);
  SmartReference<MaterialResource> albedo = preview("AlbedoCase", "color3f inputs:diffuseColor = (0.2, 0.3, 0.4)");
  ASSERT_TRUE(albedo->getSubroutine(2)->getColorField("Color", rgb));
  EXPECT_FLOAT_EQ(rgb[2], 0.4f);
  // No diffuse colour, or one declared with no value: the surface's grey of 0.18.
  for (const char* inputs : {"float inputs:roughness = 0.4", "color3f inputs:diffuseColor"}) {
    SmartReference<MaterialResource> grey = preview("GreyCase" + std::to_string(k++), inputs);
    float color[3] = {};
    ASSERT_TRUE(grey->getSubroutine(2)->getColorField("Color", color)) << inputs;
    for (float v : color) EXPECT_FLOAT_EQ(v, 0.18f) << inputs;
  }
  // A colour's components that are no finite number: the material holds numbers, and its text
  // (what a saved scene keeps) reads back whole.
  SmartReference<MaterialResource> odd = preview("OddCase", "color3f inputs:diffuseColor = (nan, 0.5, 1e39)\n"
                                                            "float inputs:roughness = inf");
  ASSERT_TRUE(odd->getSubroutine(2)->getColorField("Color", rgb));
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 0.5f);
  EXPECT_EQ(rgb[2], 1.0f);
  const std::string text = odd->toString();
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  MaterialResource reread;
  EXPECT_TRUE(reread.fromString(text.c_str()));
  bool invert = true;
  SmartReference<MaterialResource> metal = preview("MetalCase", "int inputs:useSpecularWorkflow = 0\nfloat inputs:metallic = 0.8");
  ASSERT_TRUE(metal->getSubroutine(7)->getBoolField("Invert", invert));
  EXPECT_FALSE(invert);
}

TEST_F(UsdImportTest, MaterialNamesAndImportModes) {
  open("#usda 1.0\ndef Mesh \"Loose\" {}\n");
  SmartReference<MaterialResource> unbound = importUSDMaterial(prim("/Loose"), context);
  ASSERT_TRUE(unbound && unbound->name());
  EXPECT_STREQ(unbound->name(), "Default");

  // Mode 2 with an existing "Wood": the first prim gets a new material under a unique name, the
  // second (same USD material, same import) the material registered under the USD name.
  SmartReference<MaterialResource> existing = createMaterial("Wood", nullptr, true);
  const std::string text =
      "#usda 1.0\ndef Mesh \"A\" { rel material:binding = </Wood> }\ndef Mesh \"B\" { rel material:binding = </Wood> }\n"
      "def Material \"Wood\" { string orvoMaterial = \"@Sub SRAlbedo = SRAlbedoMap\\nColor = 1 0 0\\n@End\\n@Sub SRMerge = SRMerge\\n@End\\n\" }\n";
  open(text);
  const int32_t saved = usdMaterialImportMode;
  usdMaterialImportMode = 2;
  importedMaterialNames.clear();
  SmartReference<MaterialResource> first = importUSDMaterial(prim("/A"), context);
  SmartReference<MaterialResource> second = importUSDMaterial(prim("/B"), context);
  ASSERT_TRUE(first && second);
  EXPECT_STREQ(first->name(), "Wood 1");
  float color[3] = {};
  ASSERT_TRUE(first->getSubroutine(2) && first->getSubroutine(2)->getColorField("Color", color));
  EXPECT_EQ(color[1], 0.0f);  // the material text of the file, not the default
  EXPECT_EQ(second.get(), existing.get());
  // Past the thousand numbers a unique name tries ("Wood 1" to "Wood 1001" taken), the file's
  // material gets a name of its own and the scene's last one keeps its text.
  std::vector<SmartReference<MaterialResource>> crowd;
  for (int i = 2; i <= 1001; ++i) crowd.push_back(createMaterial(("Wood " + std::to_string(i)).c_str(), nullptr, true));
  const std::string last = crowd.back()->toString();
  importedMaterialNames.clear();
  SmartReference<MaterialResource> past = importUSDMaterial(prim("/A"), context);
  ASSERT_TRUE(past && past->name());
  EXPECT_STREQ(past->name(), "Wood 1002");
  EXPECT_EQ(crowd.back()->toString(), last);
  // Mode 0 hands out the existing material unchanged.
  usdMaterialImportMode = 0;
  importedMaterialNames.clear();
  EXPECT_EQ(importUSDMaterial(prim("/A"), context).get(), existing.get());
  // Mode 1 gives the existing material the file's settings, unless the file's text is no whole
  // material (no merge section): then "Wood" keeps what it had.
  const std::string kept = existing->toString();
  open("#usda 1.0\ndef Mesh \"C\" { rel material:binding = </Wood> }\n"
       "def Material \"Wood\" { string orvoMaterial = \"@Sub SRAlbedo = SRAlbedoMap\\nColor = 0 1 0\\n@End\\n\" }\n");
  usdMaterialImportMode = 1;
  importedMaterialNames.clear();
  EXPECT_EQ(importUSDMaterial(prim("/C"), context).get(), existing.get());
  EXPECT_EQ(existing->toString(), kept);
  EXPECT_TRUE(existing->getSubroutine(15));
  usdMaterialImportMode = saved;
  importedMaterialNames.clear();

  // A material named in a writer's own code page (Latin-1 here; a crate file's names are not
  // checked as a text file's are) comes in with U+FFFD for the broken byte.
  usd::UsdLayer layer;
  usd::setUsdRelationship(layer.prims[usd::addUsdPrim(layer, 0, "L", "Mesh")], "material:binding", "/p\xe9int");
  usd::addUsdPrim(layer, 0, "p\xe9int", "Material");
  const std::string crate = usd::writeUsdcBytes(layer);
  std::string error;
  stage = usd::UsdStage::openFromMemory(reinterpret_cast<const uint8_t*>(crate.data()), crate.size(), "t.usdc", error);
  ASSERT_TRUE(stage) << error;
  context.stage = stage.get();
  SmartReference<MaterialResource> latin = importUSDMaterial(prim("/L"), context);
  ASSERT_TRUE(latin && latin->name());
  EXPECT_STREQ(latin->name(), "p\xef\xbf\xbdint");
}

// The corners of the mesh's triangles as indices of the stage's points (the tangent generator
// may number the vertices anew; their positions stay).
std::vector<uint32_t> triangles(const MeshSceneObject& p_object, const std::vector<float>& p_points) {
  const Mesh& mesh = *p_object.mesh;
  const float* positions = mesh.attribute(MESH_ATTR_POSITION);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < mesh.numIndices(); ++i) {
    const float* p = positions + 3 * mesh.indices()[i];
    uint32_t found = 99;
    for (uint32_t k = 0; k * 3 < p_points.size(); ++k) {
      if (p[0] == p_points[3 * k] && p[1] == p_points[3 * k + 1] && p[2] == p_points[3 * k + 2]) found = k;
    }
    out.push_back(found);
  }
  return out;
}

TEST_F(UsdImportTest, FacesAreCutAlongTheShorterDiagonalOrFanned) {
  struct Case {
    const char* points;
    const char* counts;
    const char* indices;
    const char* extra;
    std::vector<uint32_t> triangles;
    uint32_t wireIndices;
    size_t quads;
  };
  const Case cases[] = {
      // A square: equal diagonals, cut from the second to the fourth corner.
      {"(0,0,0),(1,0,0),(1,1,0),(0,1,0)", "4", "0,1,2,3", "", {0, 1, 3, 1, 2, 3}, 8, 1},
      // Corner 0 to corner 2 is the longer diagonal: cut from the second to the fourth corner.
      {"(0,0,0),(2,-0.1,0),(1,0,0),(2,0.1,0)", "4", "0,1,2,3", "", {0, 1, 3, 1, 2, 3}, 8, 1},
      // Corner 1 to corner 3 is the longer one: cut from the first to the third.
      {"(0,0,0),(1,-2,0),(2,0,0),(1,2,0)", "4", "0,1,2,3", "", {0, 1, 2, 0, 2, 3}, 8, 1},
      // A pentagon: a fan from its first corner, five edges, no quad entry.
      {"(0,0,0),(1,0,0),(2,1,0),(1,2,0),(0,1,0)", "5", "0,1,2,3,4", "", {0, 1, 2, 0, 2, 3, 0, 3, 4}, 10, 0},
      // Left-handed: (a, b, c) read as (c, b, a), so the welded vertices come in that order.
      {"(0,0,0),(1,0,0),(0,1,0)", "3", "0,1,2", "uniform token orientation = \"leftHanded\"", {2, 1, 0}, 6, 0},
  };
  for (const Case& c : cases) {
    open(std::string("#usda 1.0\ndef Mesh \"M\" { point3f[] points = [") + c.points + "] int[] faceVertexCounts = [" +
         c.counts + "] int[] faceVertexIndices = [" + c.indices + "] " + c.extra + " }\n");
    SmartReference<SceneObject> object = importUSDMesh(prim("/M"), context);
    ASSERT_TRUE(object) << c.points;
    const auto& mesh = static_cast<MeshSceneObject&>(*object);
    std::vector<float> points;
    stage->prim(prim("/M")).value("points")->getFloatArray(points, 3);
    EXPECT_EQ(triangles(mesh, points), c.triangles) << c.points;
    EXPECT_EQ(mesh.mesh->numWireframeIndices(), c.wireIndices) << c.points;
    EXPECT_EQ(mesh.mesh->polyGroups.size(), c.quads) << c.points;
  }
}

// The file's meshes sit under a Scope, which the stage walk does not enter; each converts.
TEST_F(UsdImportTest, PrimvarInterpolationMeshesConvert) {
  const char* root = std::getenv("KV_SOURCE_DIR");
  const std::string path = std::string(root ? root : ".") + "/tests/data/import/usd/primvar_interpolation.usda";
  std::string error;
  stage = usd::UsdStage::open(path, error);
  ASSERT_TRUE(stage) << error;
  context.options = &options;
  context.stage = stage.get();
  uint32_t meshes = 0;
  for (uint32_t index : stage->traverse()) {
    if (stage->prim(index).typeName != "Mesh") continue;
    SmartReference<SceneObject> object = importUSDMesh(index, context);
    ASSERT_TRUE(object) << stage->prim(index).path;
    const Mesh& mesh = *static_cast<MeshSceneObject&>(*object).mesh;
    EXPECT_EQ(mesh.numTriangles(), 4u) << stage->prim(index).path;
    EXPECT_GT(mesh.components(MESH_ATTR_COLOR), 0) << stage->prim(index).path;
    ++meshes;
  }
  EXPECT_EQ(meshes, 7u);
}

TEST_F(UsdImportTest, SubsetsMoveTheirTrianglesAndQuadEntries) {
  // Four quads alternating between two subsets, plus a face in none (it joins subset 0).
  open(R"(#usda 1.0
def Mesh "Strip" {
    point3f[] points = [(0,0,0), (1,0,0), (2,0,0), (3,0,0), (4,0,0), (0,1,0), (1,1,0), (2,1,0), (3,1,0), (4,1,0)]
    int[] faceVertexCounts = [4, 4, 4, 4, 1]
    int[] faceVertexIndices = [0,1,6,5, 1,2,7,6, 2,3,8,7, 3,4,9,8, 0]
    def GeomSubset "A" { uniform token familyName = "materialBind" int[] indices = [1, 3] }
    def GeomSubset "B" { uniform token familyName = "materialBind" int[] indices = [0, 2, 4, -1, 99] }
}
)");
  SmartReference<SceneObject> object = importUSDMesh(prim("/Strip"), context);
  ASSERT_TRUE(object);
  const auto& mesh = static_cast<MeshSceneObject&>(*object);
  ASSERT_EQ(mesh.getChildren().size(), 2u);
  EXPECT_EQ(mesh.getChildren()[0]->name, "A");
  EXPECT_EQ(mesh.getChildren()[1]->name, "B");
  std::vector<uint32_t> starts;
  for (const PolyGroup& quad : mesh.mesh->polyGroups) starts.push_back(quad.indexStart);
  // Subset A's quads (faces 1 and 3) first at 0 and 6, then B's (faces 0 and 2) at 12 and 18.
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 6, 12, 18}));
  // The quad entry of face 0 (B's first) now points at B's first triangle: its corner 0.
  const uint32_t* indices = mesh.mesh->indices();
  const float* positions = mesh.mesh->attribute(MESH_ATTR_POSITION);
  EXPECT_EQ(positions[3 * indices[12]], 0.0f);
  EXPECT_EQ(positions[3 * indices[0]], 1.0f);
}

// Without texture coordinates there is nothing to derive tangents from: the frame still has no
// zero axis, which shading would normalise into no light at all.
TEST_F(UsdImportTest, AMeshWithoutTextureCoordinatesHasAWholeTangentFrame) {
  open("#usda 1.0\ndef Mesh \"M\" { point3f[] points = [(0,0,0),(1,0,0),(1,1,0),(0,1,0)] "
       "int[] faceVertexCounts = [4] int[] faceVertexIndices = [0,1,2,3] }\n");
  SmartReference<SceneObject> object = importUSDMesh(prim("/M"), context);
  ASSERT_TRUE(object);
  const Mesh& mesh = *static_cast<MeshSceneObject&>(*object).mesh;
  for (uint32_t slot : {MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT, MESH_ATTR_NORMAL}) {
    const float* axis = mesh.attribute(slot);
    if (!axis) continue;  // a slot left out is read as the default axis
    for (uint32_t v = 0; v < mesh.numVertices(); ++v) {
      const float* a = axis + 3 * v;
      EXPECT_GT(std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(a[2]), 0.5f) << "slot " << slot << " vertex " << v;
    }
  }
}

// Texture coordinates, colours and normals written as nan or inf become 0 in their places (a
// normal left all zero points along +Z), and the tangents made from them are finite.
TEST_F(UsdImportTest, NonFiniteTextureCoordinatesColoursAndNormalsBecomeZero) {
  open("#usda 1.0\ndef Mesh \"M\" { point3f[] points = [(0,0,0),(1,0,0),(1,1,0),(0,1,0)] "
       "int[] faceVertexCounts = [4] int[] faceVertexIndices = [0,1,2,3]\n"
       "normal3f[] normals = [(0,0,1),(nan,nan,inf),(0,0,1),(0,0,1)] ( interpolation = \"vertex\" )\n"
       "color3f[] primvars:displayColor = [(1,inf,0),(1,1,1),(1,1,1),(1,1,1)] ( interpolation = \"vertex\" )\n"
       "texCoord2f[] primvars:st = [(0,0),(nan,0),(1,inf),(0,1)] ( interpolation = \"vertex\" ) }\n");
  SmartReference<SceneObject> object = importUSDMesh(prim("/M"), context);
  ASSERT_TRUE(object);
  const Mesh& mesh = *static_cast<MeshSceneObject&>(*object).mesh;
  ASSERT_EQ(mesh.numVertices(), 4u);
  const float* uv = mesh.attribute(MESH_ATTR_TEXCOORD0);
  const float* n = mesh.attribute(MESH_ATTR_NORMAL);
  const float* c = mesh.attribute(MESH_ATTR_COLOR);
  ASSERT_TRUE(uv && n && c);
  // The vertices in the importer's order, told apart by their positions (x + 2y).
  const float wantUV[4][2] = {{0, 0}, {0, 0}, {0, 1}, {1, 0}};
  for (uint32_t v = 0; v < 4; ++v) {
    const float* p = mesh.attribute(MESH_ATTR_POSITION) + 3 * v;
    const int corner = int(p[0] + 2 * p[1]);
    ASSERT_TRUE(corner >= 0 && corner < 4);
    EXPECT_EQ(std::vector<float>(uv + 2 * v, uv + 2 * v + 2), std::vector<float>(wantUV[corner], wantUV[corner] + 2)) << v;
    EXPECT_EQ(std::vector<float>(n + 3 * v, n + 3 * v + 3), (std::vector<float>{0, 0, 1})) << v;
    if (corner == 0) {
      EXPECT_EQ(c[mesh.components(MESH_ATTR_COLOR) * v + 1], 0.0f);
    }
  }
  for (uint32_t slot : {MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT}) {
    for (uint32_t i = 0; i < 3 * mesh.numVertices(); ++i) EXPECT_TRUE(std::isfinite(mesh.attribute(slot)[i])) << slot;
  }
}

}  // namespace
}  // namespace orvo
