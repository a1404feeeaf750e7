// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// importUSDCamera: a UsdGeomCamera as a program camera: projection, field of view from the
// focal length (normalised to a 24 mm film height for cameras of other programs), depth of
// field, and every lens, limit and post-effect setting the program's own export stores in
// "orvo" attributes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/log.h"
#include "import/usd/usdattributereaders.h"
#include "import/usd/modelloaderusd.h"
#include "scene/camerasceneobject.h"
#include "usd/usdschema.h"

namespace orvo {

namespace {

using usd::UsdPrim;
using usd::UsdValue;

using usdattribute::readBool;
using usdattribute::readFloat;
using usdattribute::readFloats;
using usdattribute::readInt;

// The camera attribute by its schema name ("focalLength") or, as some writers put it, with no
// value there, nothing.
bool schemaFloat(const UsdPrim& p_prim, const char* p_name, float& r_value) {
  const UsdValue* value = p_prim.value(p_name);
  return value && value->getFloat(r_value);
}

// What the camera schema gives for a lens attribute a file leaves out: a 50 mm lens in front of
// a film back 15.2908 mm (tenths of a unit for an orthographic camera) high. Writers often leave
// them out, and a camera of no film or no lens has no field of view.
constexpr float kSchemaFocalLength = 50.0f;
constexpr float kSchemaVerticalAperture = 15.2908f;

// A lens length of the file, or the schema's when the file gives none; one that is no length
// (zero, negative, not a number) is the schema's too, with a warning naming the camera.
float lensLength(const UsdPrim& p_prim, const char* p_name, float p_schema) {
  float value = p_schema;
  if (!p_prim.hasAttribute(p_name)) return value;
  const UsdValue* authored = p_prim.value(p_name);
  if (!authored || !authored->getFloat(value)) return p_schema;
  if (std::isfinite(value) && value > 0.0f) return value;
  logWarning("importUSDCamera - camera %s has a %s of %g, which is no length; %g is taken", p_prim.path.c_str(),
             p_name, double(value), double(p_schema));
  return p_schema;
}

}  // namespace

SmartReference<SceneObject> importUSDCamera(uint32_t p_prim, USDImportContext& r_context) {
  const usd::UsdStage& stage = *r_context.stage;
  const UsdPrim& prim = stage.prim(p_prim);
  if (!usd::usdIsA(prim, usd::UsdSchema::Camera)) return nullptr;
  SmartReference<CameraSceneObject> camera(new CameraSceneObject(r_context.options->scene));
  std::string projection;
  if (const UsdValue* value = prim.value("projection")) value->getText(projection);
  if (projection == "orthographic") {
    camera->view.projection = PROJECTION_ORTHOGRAPHIC;
    // The vertical aperture of an orthographic camera is its view's height in tenths of a unit.
    const float aperture = lensLength(prim, "verticalAperture", kSchemaVerticalAperture);
    const float metres = float(stage.metersPerUnit());
    if (std::isfinite(metres) && metres > 0.0f) camera->view.orthoHeight = aperture * 0.1f * metres;
  }

  const bool programFile = prim.hasAttribute("orvoOrbitRadius");
  if (programFile) {
    float radius = 0.0f;
    const UsdValue* value = prim.value("orvoOrbitRadius");
    // A radius that is no number is taken as none: the orbit's centre would be nowhere.
    if (!value || !value->getFloat(radius) || std::isnan(radius)) radius = 0.0f;
    camera->setOrbitDistance(radius < 0.0f ? 0.0f : radius);
    // Our own files carry the effective near distance and eight times the far distance, each
    // divided by the file's metres per unit; other writers' clipping ranges mean something else
    // to this camera, which keeps its defaults.
    float range[2] = {0.0f, 0.0f};
    readFloats(prim, "clippingRange", range, 2);
    const float metres = float(stage.metersPerUnit());
    if (std::isfinite(range[0]) && std::isfinite(range[1]) && range[0] > 0.0f && range[1] > range[0] &&
        std::isfinite(metres) && metres > 0.0f) {
      camera->view.nearPlane = range[0] * metres / camera->view.nearScale;
      camera->view.farPlane = range[1] * metres / 8.0f;
    }
  }
  if (prim.hasAttribute("orvoPanMode")) {
    int64_t mode = 0;
    const UsdValue* value = prim.value("orvoPanMode");
    if (!value || !value->getInt(mode)) mode = 0;
    if (uint64_t(mode) <= 2) camera->limPanM = int32_t(mode);
  }
  CameraLimits& limits = camera->limits;
  const CameraLimits defaults = limits;
  readFloats(prim, "orvoMinAngles", limits.limMinA, 3);
  readFloats(prim, "orvoMaxAngles", limits.limMaxA, 3);
  readFloats(prim, "orvoOffsetAngles", limits.limOffA, 3);
  readBool(prim, "orvoLimitAnglesX", limits.limAng[0]);
  readBool(prim, "orvoLimitAnglesY", limits.limAng[1]);
  readBool(prim, "orvoLimitAnglesZ", limits.limAng[2]);
  readBool(prim, "orvoLimitPanX", limits.panAxisLock[0]);
  readBool(prim, "orvoLimitPanY", limits.panAxisLock[1]);
  readBool(prim, "orvoLimitPanZ", limits.panAxisLock[2]);
  readBool(prim, "orvoLimitMinOrbitRadius", limits.limNear);
  readBool(prim, "orvoLimitMaxOrbitRadius", limits.limFar);
  readFloat(prim, "orvoMinOrbitRadius", limits.limMinR);
  readFloat(prim, "orvoMaxOrbitRadius", limits.limMaxR);
  // A limit that is no number keeps its default: a NaN range clamps nothing and its handles in
  // the viewport have no place to draw or grab. A minimum above its maximum is kept as written.
  bool finite = true;
  const auto keepFinite = [&finite](float& r_value, float p_default) {
    if (std::isfinite(r_value)) return;
    r_value = p_default;
    finite = false;
  };
  for (int i = 0; i < 3; ++i) {
    keepFinite(limits.limMinA[i], defaults.limMinA[i]);
    keepFinite(limits.limMaxA[i], defaults.limMaxA[i]);
    keepFinite(limits.limOffA[i], defaults.limOffA[i]);
  }
  keepFinite(limits.limMinR, defaults.limMinR);
  keepFinite(limits.limMaxR, defaults.limMaxR);
  if (!finite)
    logWarning("importUSDCamera - camera %s has limits that are not numbers; they keep their defaults",
               prim.path.c_str());
  limits.usedNear = limits.usedFar = limits.usedPitch = limits.usedYaw = true;
  if (prim.hasAttribute("orvoSafeFrame")) {
    bool safe = false;
    const UsdValue* value = prim.value("orvoSafeFrame");
    if (!value || !value->getBool(safe)) safe = false;
    camera->safeFrame = safe;
  }

  float focal = 45.0f;
  if (prim.hasAttribute("orvoFocalLength")) {
    // One of no length would leave the camera no field of view, and the frame blank.
    focal = lensLength(prim, "orvoFocalLength", focal);
  } else {
    focal = lensLength(prim, "focalLength", kSchemaFocalLength);
    if (!programFile) {
      // The lens in front of a film 24 mm high that frames what this one frames.
      const float aperture = lensLength(prim, "verticalAperture", kSchemaVerticalAperture);
      focal = float(24.0 / (2.0 * std::tan(std::atan(double(aperture) / (2.0 * focal)))));
    }
  }
  camera->focalLength = focal;
  camera->view.fieldOfView = float(2.0 * std::atan(24.0 / (2.0 * focal)) * 57.295776);
  camera->fieldOfViewChanged();

  int32_t dofMode = 0;
  if (prim.hasAttribute("orvoDOFMode")) {
    readInt(prim, "orvoDOFMode", dofMode);
    // Each keeps the camera's own when it is no number, which would blur the frame to NaN.
    const auto readNumber = [&prim](const char* p_name, float& r_value) {
      float value = r_value;
      readFloat(prim, p_name, value);
      if (std::isfinite(value)) r_value = value;
    };
    readNumber("orvoDOFFocus", camera->focusDistance);
    readNumber("orvoDOFAperture", camera->fStop);
    readNumber("orvoDOFAnamorphicRatio", camera->anamorphicRatio);
  } else {
    // The schema's 0 for either means the camera does not focus; the camera's own focus stays
    // then, and so does it for a value that is no number (the lens would blur the frame to NaN).
    float focus = 0.0f, stop = 0.0f;
    if (schemaFloat(prim, "focusDistance", focus) && std::isfinite(focus) && focus > 0.0f)
      camera->focusDistance = focus;
    if (schemaFloat(prim, "fStop", stop) && std::isfinite(stop) && stop > 0.0f) camera->fStop = stop;
  }
  camera->dofMode = dofMode;
  if (prim.hasAttribute("orvoStickyFocus")) {
    readBool(prim, "orvoStickyFocus", camera->stickyFocus);
    float point[3] = {camera->focusPoint[0], camera->focusPoint[1], camera->focusPoint[2]};
    readFloats(prim, "orvoStickyPoint", point, 3);
    // A point that is no place keeps the camera's own: the focus would follow it to NaN.
    if (std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]))
      for (int i = 0; i < 3; ++i) camera->focusPoint[i] = point[i];
  }
  if (const UsdValue* value = prim.value("orvoBokehShape")) {
    std::string shape, relative;
    if (value->getText(shape)) {
      // An empty text is the built-in circle; a file must stay in the stage's folder.
      if (shape.empty()) camera->apertureShape.set("", true);
      else if (stage.resolveAsset(shape, "", relative) && !stage.isPackage()) camera->apertureShape.set(stage.assetFile(relative), true);
    }
  }

  PostEffect effect(camera->postEffect);
  int64_t curveFloats = 0;
  if (const UsdValue* value = prim.value("orvoColorCurveFloatCount")) {
    if (value->getInt(curveFloats) && curveFloats == 3) {
      struct Curve {
        const char* name;
        Spline* spline;
      };
      const Curve curves[] = {{"orvoColorCurveRGB", &effect.colorCurves.master}, {"orvoColorCurveR", &effect.colorCurves.red},
                              {"orvoColorCurveG", &effect.colorCurves.green}, {"orvoColorCurveB", &effect.colorCurves.blue}};
      for (const Curve& curve : curves) {
        const UsdValue* points = prim.value(curve.name);
        if (!prim.hasAttribute(curve.name)) continue;
        std::vector<float> values;
        if (!points || !points->getFloatArray(values, 3) || values.empty()) {
          logWarning("importUSDCamera - %s has 0 handles", curve.name);
          continue;
        }
        // A point whose place is not a number is left out, and a second derivative that is not
        // one is made again with the rest: either would put NaN into the colour lookup.
        std::vector<Spline::Point> read;
        bool repaired = false;
        for (size_t i = 0; i + 2 < values.size(); i += 3) {
          if (!std::isfinite(values[i]) || !std::isfinite(values[i + 1])) {
            repaired = true;
            continue;
          }
          repaired = repaired || !std::isfinite(values[i + 2]);
          read.push_back({values[i], values[i + 1], values[i + 2]});
        }
        if (repaired)
          logWarning("importUSDCamera - camera %s: %s has points that are not numbers; they are left out",
                     prim.path.c_str(), curve.name);
        if (read.empty()) continue;
        curve.spline->points = std::move(read);
        if (repaired) curve.spline->computeDerivatives();
      }
    }
  }
  float exposure = effect.brightness[3] - 1.0f;
  float authored = 0.0f;
  if (schemaFloat(prim, "exposure", authored) && std::isfinite(authored)) exposure = authored;
  effect.brightness[3] = exposure + 1.0f;
  // The settings below reach the frame (the post-process, the lens flare, the motion blur):
  // one that is no number would blank it, so it keeps the camera's own, with a warning naming
  // them. The grain's playback rate is only kept and is stored as read.
  std::string notNumbers;
  const auto readNumbers = [&prim, &notNumbers](const char* p_name, float* r_values, uint32_t p_count) {
    if (!usdattribute::readFiniteFloats(prim, p_name, r_values, p_count))
      notNumbers += notNumbers.empty() ? p_name : std::string(", ") + p_name;
  };
  readNumbers("orvoExposureColor", effect.brightness, 3);
  readInt(prim, "orvoToneMapping", effect.toneMap);
  readNumbers("orvoToneHighlights", &effect.highlights, 1);
  readNumbers("orvoToneMidtones", &effect.midtones, 1);
  readNumbers("orvoToneShadows", &effect.shadows, 1);
  readNumbers("orvoToneClarity", &effect.clarity, 1);
  readNumbers("orvoPostContrast", effect.contrast, 4);
  readNumbers("orvoPostContrastCenter", effect.bias, 4);
  readNumbers("orvoPostSaturation", effect.saturation, 4);
  readNumbers("orvoSharpenStrength", &effect.sharpen, 1);
  readNumbers("orvoSharpenLimit", &effect.sharpenLimit, 1);
  readNumbers("orvoBloomBrightness", &effect.bloomColor[3], 1);
  readNumbers("orvoBloomColor", effect.bloomColor, 3);
  readNumbers("orvoBloomSize", &effect.bloomSize, 1);
  readNumbers("orvoVignetteStrength", &effect.vignette[3], 1);
  readNumbers("orvoVignetteColor", effect.vignette, 3);
  readNumbers("orvoVignetteSoftness", &effect.vignetteCurve, 1);
  readInt(prim, "orvoGrainMode", effect.filmGrainMode);
  readBool(prim, "orvoGrainPreview", effect.filmGrainPreview);
  readNumbers("orvoGrainIntensity", &effect.filmGrainIntensity, 1);
  readInt(prim, "orvoGrainTilingMode", effect.filmGrainTilingMode);
  readNumbers("orvoGrainDirtIntensity", &effect.filmGrainDirtIntensity, 1);
  readNumbers("orvoGrainDirtDensity", &effect.filmGrainDirtDensity, 1);
  readNumbers("orvoGrainDirtSize", &effect.filmGrainDirtSize, 1);
  readFloat(prim, "orvoGrainPlaybackRate", effect.filmGrainPlaybackRate);
  readNumbers("orvoFlareStrength", &camera->flareStrength, 1);
  readNumbers("orvoFlareCoating", &camera->flareCoating, 1);
  readNumbers("orvoFlareSize", &camera->flareSize, 1);
  readBool(prim, "orvoMotionBlurEnabled", camera->motionBlur);
  readBool(prim, "orvoMotionBlurLooping", camera->motionBlurLoop);
  readNumbers("orvoMotionBlurShutterSpeed", &camera->shutterSpeed, 1);
  int64_t samples = camera->motionBlurSamples;
  readInt(prim, "orvoMotionBlurSamples", samples);
  camera->motionBlurSamples =
      uint32_t(std::clamp<int64_t>(samples, 0, int64_t(CameraSceneObject::kMaxMotionBlurSamples)));
  readNumbers("orvoDistortionBarrel", &effect.barrel, 1);
  readNumbers("orvoChromaticIntensity", &effect.chromaticAberration[3], 1);
  readNumbers("orvoChromaticAberration", effect.chromaticAberration, 3);
  if (!notNumbers.empty())
    logWarning("importUSDCamera - camera %s: %s are not numbers; the camera keeps its own", prim.path.c_str(),
               notNumbers.c_str());
  effect.colorCurves.updateLUT();
  effect.filmGrainCurves.updateLUT();
  camera->setPostEffect(effect);
  return camera;
}

}  // namespace orvo
