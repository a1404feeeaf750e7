// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// importUSDSky and importUSDLight: dome lights become skies (the program's own sky file named
// by "orvoSky", or the dome's panoramic texture), other UsdLux lights program lights with their
// kind, size, intensity, exposure, colour and colour temperature converted to the program's
// light model. Every UsdLux attribute is read by its schema name ("inputs:intensity") first and
// by the plain name of older files ("intensity") after. Sky files and textures are read only
// when they stay in the stage's folder.
#include <cmath>

#include "import/usd/modelloaderusd.h"
#include "render/light.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"
#include "usd/usdschema.h"

namespace orvo {

namespace {

using usd::UsdPrim;
using usd::UsdValue;

// A light attribute: the schema's input ("inputs:" + name) when it has a value, else the plain
// name older files write.
const UsdValue* lightInput(const UsdPrim& p_prim, const std::string& p_name) {
  // A declared input that holds no value falls through to the plain name, and the result is null
  // when neither name has a value. The readers below accept that null, so a lookup can be passed
  // straight to them.
  if (const UsdValue* value = p_prim.value("inputs:" + p_name)) return value;
  return p_prim.value(p_name);
}

// Both give false for a null value as well as for one of another type, so a caller needs just one
// test to put its fallback in place.
bool readFloat(const UsdValue* p_value, float& r_value) { return p_value && p_value->getFloat(r_value); }
bool readBool(const UsdValue* p_value, bool& r_value) { return p_value && p_value->getBool(r_value); }

}  // namespace

// The image source is settled first, then the backdrop settings, then the heading. A prim that is
// no dome light gives null before any sky object is made.
SmartReference<SceneObject> importUSDSky(uint32_t p_prim, USDImportContext& r_context) {
  const usd::UsdStage& stage = *r_context.stage;
  const UsdPrim& prim = stage.prim(p_prim);
  if (!usd::usdIsA(prim, usd::UsdSchema::DomeLight)) return nullptr;
  // The import may run without a scene. There is then no default sky to show again further down.
  Scene* scene = r_context.options->scene;
  SkyBoxSceneObject* defaultSky = scene ? scene->defaultSky : nullptr;
  SmartReference<SkyBoxSceneObject> sky(new SkyBoxSceneObject(scene));
  // Decides which rotation op is read as the heading at the end. Either "orvoSky" or
  // "orvoChildLightBrightness" turns it on.
  bool programFile = false;
  if (const usd::UsdProperty* marker = prim.attribute("orvoSky")) {
    // Set before the value is looked at: with an "orvoSky" that names no usable file, the dome's
    // own texture is still not tried and the heading is still read the program's way.
    programFile = true;
    std::string text, relative;
    const UsdValue* value = marker->value();
    if ((marker->typeName == "string" || marker->typeName == "asset") && value && value->getText(text) &&
        stage.resolveAsset(text, "", relative) && !stage.isPackage()) {
      sky->loadSky(stage.assetFile(relative));
    }
  } else {
    std::string texture, relative;
    const usd::UsdProperty* file = prim.attribute("inputs:texture:file");
    // An "inputs:texture:file" that is declared but empty must not hide the older name, hence the
    // test of its value and not just of its presence.
    if (!file || !file->value()) file = prim.attribute("texture:file");
    // The path is resolved against the folder kept with the property, where "orvoSky" above is
    // resolved with an empty anchor.
    if (file && file->value() && file->value()->getText(texture) && stage.resolveAsset(texture, file->assetFolder, relative) &&
        !stage.isPackage()) {
      sky->importImage(usdAssetFileOnDisk(stage, relative));
    }
  }
  if (prim.hasAttribute("orvoChildLightBrightness")) {
    float brightness = 0.0f;
    // An attribute that is present but holds no number counts as 0. It does not leave the sky's
    // own brightness, as a missing attribute does.
    if (!readFloat(prim.value("orvoChildLightBrightness"), brightness)) brightness = 0.0f;
    sky->childLightBrightness = brightness;
    sky->previousChildLightBrightness = brightness;
    programFile = true;
  }
  if (const UsdValue* value = prim.value("orvoBackdropMode")) {
    int64_t mode = 0;
    if (value->getInt(mode)) sky->mode = int32_t(mode);
  }
  if (const UsdValue* value = prim.value("orvoBackdropColor")) {
    float rgb[3];
    // Read into a local first, so a value that is no triple leaves all four components of the
    // sky's colour alone.
    if (value->getTuple(rgb, 3)) {
      sky->backgroundColor[0] = rgb[0], sky->backgroundColor[1] = rgb[1], sky->backgroundColor[2] = rgb[2];
      sky->backgroundColor[3] = 0.0f;
    }
  }
  readFloat(prim.value("orvoBackdropBlur"), sky->blur);
  // The imported sky comes in hidden and the scene's default sky, if there is one, is shown.
  sky->setHidden(true, true);
  if (defaultSky) defaultSky->setHidden(false, true);

  // The heading: the program's export writes it as a rotate-YZX op; other files turn the dome
  // about the up axis with a rotateY op.
  std::vector<usd::UsdXformOp> ops;
  bool resets = false;
  // The first op of the matching kind gives the heading and ends the loop; later ones do not add
  // to it.
  if (usd::usdOrderedXformOps(prim, ops, resets)) {
    for (const usd::UsdXformOp& op : ops) {
      if (programFile && op.kind == "rotateYZX") {
        // The third value of the op is the heading in degrees with its sign turned round.
        sky->setRotation(-float(op.values[2]));
        break;
      }
      if (!programFile && op.kind == "rotateY") {
        double m[16];
        usd::usdOpTransform(op, m);
        // One row of the op's matrix is where a horizontal axis of the stage ends up: row 0 for X
        // when Y is up, row 1 for Y when Z is up. The up component is then cleared so that just
        // the horizontal direction counts.
        float axis[3] = {float(m[r_context.zUp ? 4 : 0]), float(m[r_context.zUp ? 5 : 1]), float(m[r_context.zUp ? 6 : 2])};
        axis[r_context.zUp ? 2 : 1] = 0.0f;
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        // An axis with nothing left in the horizontal plane is not divided, which would make it
        // NaN.
        if (length > 0.0f) {
          for (float& a : axis) a /= length;
        }
        const float rest[3] = {r_context.zUp ? 0.0f : 1.0f, r_context.zUp ? 1.0f : 0.0f, 0.0f};
        const float dot = axis[0] * rest[0] + axis[1] * rest[1] + axis[2] * rest[2];
        // Rounding can bring the dot product of two unit vectors slightly past 1, where acos gives
        // NaN, so it is clamped first.
        const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot)));
        const float cross[3] = {axis[1] * rest[2] - axis[2] * rest[1], axis[2] * rest[0] - axis[0] * rest[2],
                                axis[0] * rest[1] - axis[1] * rest[0]};
        const float up = cross[r_context.zUp ? 2 : 1];
        // acos gives just 0 to 180 degrees, so the sign of the cross product's up component picks
        // the half of the circle. With Y up, an axis of (0, 0, -1) has dot 0 and up -1 and gives
        // 90; (0, 0, 1) has up 1 and gives 360 - 90 = 270. An unturned dome gives 360, not 0.
        const float heading = up >= 0.0f ? 2.0f * float(M_PI) - angle : angle;
        sky->setRotation(heading * 57.295776f);
        break;
      }
    }
  }
  return sky;
}

SmartReference<SceneObject> importUSDLight(uint32_t p_prim, USDImportContext& r_context) {
  const usd::UsdStage& stage = *r_context.stage;
  const UsdPrim& prim = stage.prim(p_prim);
  SmartReference<LightSceneObject> object(new LightSceneObject(r_context.options->scene));
  Light& light = *object->getLight();
  // Starts at the new light's own brightness, so a file without an intensity sends that default
  // through the factors below.
  float brightness = light.brightness;
  if (usd::usdIsA(prim, usd::UsdSchema::Light)) readFloat(lightInput(prim, "intensity"), brightness);
  // The factor from the file's intensity to the program's, set for each kind of light below. A
  // light of none of those kinds keeps 1.
  float k = 1.0f;
  const float unitScale = r_context.unitScale;
  if (usd::usdIsA(prim, usd::UsdSchema::DistantLight)) {
    light.type = LIGHT_DIRECTIONAL;
    float angle = 0.0f;
    if (!readFloat(lightInput(prim, "angle"), angle)) angle = 0.0f;
    // The angle is a full angle in degrees, so half of it goes into the tangent: 90 gives 20 *
    // tan(45) = 20, and 0 gives a light of no size. A negative angle counts as its positive.
    light.size = 20.0f * std::tan(std::fabs(angle) * 0.017453292f * 0.5f);
    k = 0.0008f;
  } else {
    // The scale of the light's world transform.
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    if (usd::usdIsA(prim, usd::UsdSchema::Xformable)) {
      double world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      // Goes from the light up through its parents and ends before prim 0 or at a negative parent.
      // The light's own matrix comes first and each parent's is multiplied on the right, the order
      // that row vectors need. Parents that carry no transform are passed over.
      for (int64_t at = p_prim; at > 0; at = stage.prim(uint32_t(at)).parent) {
        const UsdPrim& step = stage.prim(uint32_t(at));
        if (!usd::usdIsA(step, usd::UsdSchema::Xformable)) continue;
        double local[16];
        usd::usdLocalTransformation(step, local);
        usd::usdMultiply(world, local, world);
      }
      // The length of a matrix row is the scale along that axis whatever the rotation: a row of
      // (0, 2, 0) gives 2.
      auto row = [&](int r) {
        return float(std::sqrt(world[4 * r] * world[4 * r] + world[4 * r + 1] * world[4 * r + 1] +
                               world[4 * r + 2] * world[4 * r + 2]));
      };
      sx = row(0), sy = row(1), sz = row(2);
    }
    const float mean = (sx + sy + sz) / 3.0f;
    light.type = LIGHT_OMNI;
    // -1 stands for no cone. From 0 to 179 the light becomes a spot, and since the file gives the
    // angle from the axis to the edge, it is doubled: 30 becomes a spot angle of 60.
    float cone = -1.0f;
    if (!readFloat(lightInput(prim, "shaping:cone:angle"), cone)) cone = -1.0f;
    if (cone >= 0.0f && cone <= 179.0f) {
      light.type = LIGHT_SPOT;
      light.spotAngle = 2.0f * cone;
    }
    readFloat(lightInput(prim, "shaping:cone:softness"), light.spotSharpness);
    readFloat(prim.value("orvoSpotVignette"), light.spotVignette);
    float intensity = brightness;
    const bool hasIntensity = readFloat(lightInput(prim, "intensity"), intensity);
    if (usd::usdIsA(prim, usd::UsdSchema::SphereLight)) {
      light.type = LIGHT_OMNI;
      float radius = 0.0f;
      readFloat(lightInput(prim, "radius"), radius);
      // The size is a diameter. A sphere has one size for three axes, so the mean of their scales
      // is used: radius 0.5 at scales 1, 2 and 3 gives 2 * 2 * 0.5 = 2 before the unit scale.
      light.size = mean * 2.0f * unitScale * radius;
      brightness = (hasIntensity ? intensity : brightness) * 0.125f;
      k = 0.00069f;
    } else if (usd::usdIsA(prim, usd::UsdSchema::RectLight)) {
      light.shape = LIGHT_SHAPE_RECTANGLE;
      light.twoSided = false;
      float width = 0.0f, height = 0.0f;
      if (!readFloat(lightInput(prim, "width"), width)) width = 0.0f;
      if (!readFloat(lightInput(prim, "height"), height)) height = 0.0f;
      // Each side follows the scale of its own axis, so a light stretched along X gets longer and
      // not higher.
      light.lengthX = width * unitScale * sx;
      light.lengthY = height * unitScale * sy;
      brightness = (hasIntensity ? intensity : brightness) * 0.5f;
      readBool(prim.value("orvoRectTwoSided"), light.twoSided);
      k = 0.00069f;
    } else if (usd::usdIsA(prim, usd::UsdSchema::DiskLight)) {
      light.shape = LIGHT_SHAPE_RECTANGLE;
      light.twoSided = false;
      float radius = 0.0f;
      if (!readFloat(lightInput(prim, "radius"), radius)) radius = 0.0f;
      // The presence of the attribute is enough; its value is not read.
      if (prim.hasAttribute("ignoreDiskRadius")) radius = 0.0f;
      // Without a cone the disk becomes a rectangle with the disk's diameter on both sides. With
      // one, the light stays a spot and takes a sphere shape.
      if (light.type == LIGHT_OMNI) {
        light.lengthX = radius * 2.0f * unitScale * sx;
        light.lengthY = radius * 2.0f * unitScale * sy;
      } else {
        light.shape = LIGHT_SHAPE_SPHERE;
        light.size = radius * 2.0f * unitScale * sy * mean;
      }
      brightness = (hasIntensity ? intensity : brightness) * 0.5f;
      k = 0.00069f;
    }
    brightness /= light.type == LIGHT_SPOT ? 1.5f : 1.25f;
    readBool(lightInput(prim, "normalize"), light.normalizeBrightness);
  }
  bool point = false;
  // Has to follow the branches above, which would otherwise set the sizes again.
  if (readBool(lightInput(prim, "treatAsPoint"), point) && point) light.lengthX = light.lengthY = light.size = 0.0f;
  readBool(prim.value("visibleInPrimaryRay"), light.visibleShape);
  float color[3] = {1.0f, 1.0f, 1.0f};
  if (const UsdValue* value = lightInput(prim, "color")) value->getTuple(color, 3);
  bool temperature = false;
  if (!readBool(lightInput(prim, "enableColorTemperature"), temperature)) temperature = false;
  if (temperature) {
    light.useTemperature = true;
    // Temperature switched on without a readable number is taken as 1000.
    if (!readFloat(lightInput(prim, "colorTemperature"), light.temperature)) light.temperature = 1000.0f;
  }
  // For a sphere light of intensity 1000 the steps give 1000 * 0.125 / 1.25 = 100, then 100 *
  // 0.00069 = 0.069 before scale and exposure.
  brightness *= k;
  // Light falls off with the square of the distance, so a scene imported at twice the size needs
  // four times the brightness. A directional light has no distance to make up for.
  if (light.type != LIGHT_DIRECTIONAL) brightness *= r_context.options->scale * r_context.options->scale;
  if (!prim.hasAttribute("ignoreDiskExposure")) {
    float exposure = 0.0f;
    // Exposure counts in stops: 1 doubles the brightness and -1 halves it.
    if (readFloat(lightInput(prim, "exposure"), exposure) && exposure != 0.0f) brightness *= std::exp2(exposure);
  }
  const float largest = std::fmax(color[0], std::fmax(color[1], color[2]));
  // Moves the excess of an over-bright colour into the brightness, so their product stays the
  // same: (2, 1, 0.5) at 10 becomes (1, 0.5, 0.25) at 20. A colour with no component above 1 is
  // left as it is.
  if (largest > 1.0f) {
    for (float& c : color) c /= largest;
    brightness *= largest;
  }
  for (int c = 0; c < 3; ++c) light.color[c] = color[c];
  light.brightness = brightness;
  readBool(prim.value("orvoCastLensFlare"), light.lensFlare);
  readFloat(prim.value("orvoLensFlareStrength"), light.lensFlareStrength);
  readBool(prim.value("orvoCastShadows"), light.castShadows);
  return object;
}

}  // namespace orvo
