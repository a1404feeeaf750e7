/*
 * Carries a scene object's transform, visibility, animation and file data into the Light that it
 * owns. The constructor hands the property set pointers to the Light's own fields, so the Light
 * has to stay the same object for as long as those properties are in use. transformChanged() and
 * visibilityChanged() pass on changes from the tree, and read() ends in transformChanged() so that
 * a loaded light has its matrix. applyScale() finds the keyed values again by the names the
 * constructor registered.
 */
#include "scene/lightsceneobject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "resource/texturereference.h"
#include "scene/documentsceneobject.h"
#include "scene/finitefields.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool finiteMatrix(const matrix& p_m) {
  for (float v : p_m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

LightSceneObject::LightSceneObject(Scene* p_scene) : TransformSceneObject(p_scene), light(new Light()) {
  // Joins the scene's list before the property setup, so the early return below still leaves a
  // listed light.
  if (scene) scene->addLight(light.get());
  AnimatedPropertySet* set = getPropertySet();
  if (!set) return;
  PropertyGroup* color = set->addPropertyGroup("Color", nullptr);
  PropertyGroup* range = set->addPropertyGroup("Range", nullptr);
  PropertyGroup* spot = set->addPropertyGroup("Spot", nullptr);
  PropertyGroup* flare = set->addPropertyGroup("Flare", nullptr);
  Light& l = *light;
  struct Binding {
    PropertyGroup* group;
    const char* name;
    const char* label;
    float* value;
  };
  // The first string is the name that lookups use: applyScale() asks for "Width", "LengthX",
  // "LengthY" and "Brightness", so renaming one here would leave its keys unscaled. "Width" drives
  // the field called size.
  const Binding floats[] = {
      {color, "Red", "Red", &l.color[0]},
      {color, "Green", "Green", &l.color[1]},
      {color, "Blue", "Blue", &l.color[2]},
      {color, "Temperature", "Temperature", &l.temperature},
      {range, "Brightness", "Brightness", &l.brightness},
      {range, "Width", "Width", &l.size},
      {range, "LengthX", "LengthX", &l.lengthX},
      {range, "LengthY", "LengthY", &l.lengthY},
      {spot, "Spot Angle", "Spot Angle", &l.spotAngle},
      {spot, "Spot Sharpness", "Spot Sharpness", &l.spotSharpness},
      {spot, "Spot spotVignette", "Spot Vignette", &l.spotVignette},
  };
  for (const Binding& b : floats) set->registerAnimatedProperty(b.name, b.value, b.group, b.label, 0.0f, 0.0f);
  set->registerAnimatedProperty("Cast Lens flare", &l.lensFlare, flare, "Cast Lens flare");
  set->registerAnimatedProperty("Lens Flare Strength", &l.lensFlareStrength, flare, "Lens Flare Strength", 0.0f, 0.0f);
}

LightSceneObject::~LightSceneObject() {
  // The destructor body runs before the members are destroyed, so the Light still exists while the
  // scene takes it off the list.
  if (scene) scene->removeLight(light.get());
}

void LightSceneObject::transformChanged() {
  matrix world = getWorldTransform();
  orthonormalizeMatrix(world);
  // A collapsed axis (zero scale) must not leave NaN in what the renderers read.
  if (!finiteMatrix(world)) {
    // The matrix is fetched again because orthonormalizing has overwritten the first copy. The
    // rotation is given up for identity, while each usable part of the position is kept: a
    // translation of (3, NaN, 5) becomes (3, 0, 5).
    const matrix source = getWorldTransform();
    world = matrix::identity();
    for (int i = 12; i < 15; ++i) world.m[i] = std::isfinite(source.m[i]) ? source.m[i] : 0.0f;
  }
  light->transform = world;
}

void LightSceneObject::visibilityChanged() {
  if (!scene) return;
  if (isEffectivelyHidden()) scene->removeLight(light.get());
  else scene->addLight(light.get());
}

void LightSceneObject::applyScale(float p_factor, bool p_importedChange) {
  // Brightness goes with the square of the factor to make up for inverse-square falloff over
  // distances that grew by the factor. Scaling by 100 on import turns a size of 0.1 into 10 and a
  // brightness of 2 into 20000. A directional light has no such falloff and keeps its values.
  if (light->type == LIGHT_SPOT || light->type == LIGHT_OMNI) {
    light->size *= p_factor;
    light->lengthX *= p_factor;
    light->lengthY *= p_factor;
    if (p_importedChange) light->brightness *= p_factor * p_factor;
  }
  if (AnimatedPropertySet* set = getPropertySet()) {
    for (const char* name : {"Width", "LengthX", "LengthY"})
      if (AnimatedProperty* property = set->findAnimatedProperty(name, nullptr, true)) property->scaleKeyValues(p_factor);
    // A keyed brightness follows as the brightness does: the pose below would otherwise put
    // the old one back.
    if (p_importedChange && (light->type == LIGHT_SPOT || light->type == LIGHT_OMNI))
      if (AnimatedProperty* property = set->findAnimatedProperty("Brightness", nullptr, true))
        property->scaleKeyValues(p_factor * p_factor);
  }
  TransformSceneObject::applyScale(p_factor, p_importedChange);
}

namespace {
LightToolMaker s_lightToolMaker = nullptr;
}  // namespace

void setLightToolMaker(LightToolMaker p_make) { s_lightToolMaker = p_make; }

// Places the light's tool directly behind the first transform tool. A list without a transform
// tool is left as it is, and so is one for which the maker returns null.
void LightSceneObject::addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) {
  if (!s_lightToolMaker) return;
  for (size_t i = 0; i < r_tools.size(); ++i) {
    if (r_tools[i] && r_tools[i]->getTypeCode() == VPTOOL_TRANSFORM) {
      VPTool* tool = s_lightToolMaker(this);
      // The reference takes hold of the raw pointer that the maker returned. The insertion may
      // move the vector's storage, and the function returns without touching the old elements
      // again.
      if (tool) r_tools.insert(r_tools.begin() + std::ptrdiff_t(i + 1), SmartReference<VPTool>(tool));
      return;
    }
  }
}

// Expects the ray in the light's own space, with the light at the origin and a rectangle lying in
// the plane z = 0. The direction must have unit length, since the sphere and icon formulas leave
// out its square. The emitting shape is tried first and the icon after it; p_distance is written
// only on a hit.
bool LightSceneObject::intersectRay(const Vector3& p_origin, const Vector3& p_direction, float& p_distance,
                                    bool p_shapesOnly, float p_viewSize, bool p_perspective) {
  const Vector3& o = p_origin;
  const Vector3& d = p_direction;
  bool testShape = true;
  if (!light->visibleShape) {
    if (p_shapesOnly) return false;
    const bool selected = scene && std::any_of(scene->selection.begin(), scene->selection.end(),
                                               [this](const SmartReference<SceneObject>& s) { return s.get() == this; });
    // A light whose shape is not shown can still be picked by that shape while it is selected.
    testShape = selected;
  }
  if (testShape) {
    float best = std::numeric_limits<float>::infinity();
    if (light->shape == LIGHT_SHAPE_SPHERE) {
      const float r = light->getDiameter() * 0.5f;
      if (r > 0.0f) {
        const float b = o.x * d.x + o.y * d.y + o.z * d.z;
        // A quarter of the discriminant for a unit direction. From (0, 0, -5) along +z with radius
        // 1, b is -5 and q is 25 - 24 = 1, so the ray enters at 4 and leaves at 6. A tangent ray,
        // where q is 0, counts as a miss.
        const float q = b * b - ((o.x * o.x + o.y * o.y + o.z * o.z) - r * r);
        if (q > 0.0f) {
          const float root = std::sqrt(q);
          // From inside the sphere the near root is negative and the far one is taken.
          const float near = -b - root, far = -b + root;
          if (near > 0.0f) best = near;
          else if (far > 0.0f) best = far;
        }
      }
    } else if (light->shape == LIGHT_SHAPE_RECTANGLE && d.z != 0.0f) {
      // The distance at which the ray crosses the rectangle's plane; the test on d.z above keeps a
      // parallel ray from dividing by zero. For lengths 2 and 1 the crossing must lie within 1 in
      // x and 0.5 in y, borders excluded.
      const float t = -o.z / d.z;
      if (t > 0.0f && std::fabs(o.x + t * d.x) < light->getLengthX() * 0.5f &&
          std::fabs(o.y + t * d.y) < light->getLengthY() * 0.5f)
        best = t;
    }
    if (best < std::numeric_limits<float>::infinity()) {
      p_distance = best;
      return true;
    }
    if (p_shapesOnly) return false;
  }
  // The icon: a disc facing the view whose size follows the view.
  const float u = -(o.x * d.x + o.y * d.y + o.z * d.z);
  // The ray's closest approach to the light would lie behind its origin, so the icon is behind the
  // viewer.
  if (u < 0.0f) return false;
  const float cx = o.x + u * d.x, cy = o.y + u * d.y, cz = o.z + u * d.z;
  const float v = std::sqrt(cx * cx + cy * cy + cz * cz);
  float radius = 0.028f * p_viewSize;
  if (p_perspective) {
    const float distance = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    // Here p_viewSize is the view angle in degrees, not a width. The radius grows with distance so
    // that the icon keeps its size on screen, and the divisor makes 45 degrees the reference: at
    // distance 10 the radius is then 0.28.
    radius = float(0.028 * distance * std::sin(p_viewSize * 0.5 * kPi / 180.0) / std::sin(22.5 * kPi / 180.0));
  }
  if (v <= radius && v > 1e-9f) {
    p_distance = v;
    return true;
  }
  return false;
}

void LightSceneObject::changeType(int32_t p_type) {
  const int32_t previous = light->type;
  // The old type is tested before the new one is stored, so setting Directional twice does not
  // take the logarithm twice. A spot light of brightness 1000 becomes a directional one of 3.
  if ((previous == LIGHT_SPOT || previous == LIGHT_OMNI) && p_type == LIGHT_DIRECTIONAL && light->brightness > 2.0f)
    light->brightness = std::log10(light->brightness);
  light->type = p_type;
}

float LightSceneObject::getBrightnessSliderValue() const {
  // The log scale has no value for a brightness of 0 or below (a scene may store one): the slider
  // shows its lowest value and the stored brightness stays as it is.
  if (!(light->brightness > 0.0f)) return 0.0f;
  // A brightness of 1 sits at 6 and one of 0.000001 at 0; anything dimmer gives a negative value.
  return std::log10(light->brightness) + 6.0f;
}

// The cap at 20 limits the stored brightness to 10^14. There is no lower cap, and a value of 0
// stores 0.000001, so moving the slider down to 0 does not switch the light off entirely.
void LightSceneObject::setBrightnessSliderValue(float p_value) {
  light->brightness = float(std::pow(10.0, double(std::min(p_value, 20.0f)) - 6.0));
}

float LightSceneObject::documentMetresPerUnit() const {
  const SceneObject* top = this;
  while (top->getParent()) top = top->getParent();
  // The unit code used when the root is not a document; the type code is checked before the cast
  // for the same reason.
  int32_t units = 2;
  if (top->getTypeCode() == fourCC("DOCO")) units = static_cast<const DocumentSceneObject*>(top)->sceneUnits;
  return 1.0f / lengthUnitScale(units);
}

bool LightSceneObject::write(Serializer& p_serializer) {
  bool ok = TransformSceneObject::write(p_serializer);
  const Light& l = *light;
  Serializer::WriteBlock block("LightSO", p_serializer);
  block.addI32("type", l.type);
  block.addFloats("color", l.color, 3);
  block.addBool("useTemp", l.useTemperature);
  block.addFloat("tempK", l.temperature);
  block.addFloat("bright", l.brightness);
  block.addI32("shape", l.shape);
  block.addFloat("size", l.size);
  const float lengths[2] = {l.lengthX, l.lengthY};
  block.addFloats("len", lengths, 2);
  block.addBool("vshape", l.visibleShape);
  block.addFloat("spota", l.spotAngle);
  block.addFloat("spotv", l.spotVignette);
  block.addFloat("spotvs", l.spotSharpness);
  block.addBool("shadow", l.castShadows);
  block.addBool("norm", l.normalizeBrightness);
  block.addBool("2sided", l.twoSided);
  block.addBool("flare", l.lensFlare);
  block.addFloat("lfstrh", l.lensFlareStrength);
  // A gel whose file could not be loaded is written back from missingGel, so saving a scene does
  // not lose the reference.
  if (l.gelTexture)
    block.addString("geltex", l.gelTexture->writeReference(true));
  else if (l.missingGel.named())
    block.addString("geltex", formatTextureFileReference(l.missingGel, true));
  block.addFloat("geltile", l.gelTiling);
  // finish() stands first so that the block is closed even when the base class failed to write.
  return block.finish() && ok;
}

void LightSceneObject::read(Serializer& p_serializer) {
  TransformSceneObject::read(p_serializer);
  Serializer::ReadBlock block("LightSO", p_serializer);
  if (block.found()) {
    Light& l = *light;
    // A type or shape that is none of the choices (only a damaged file holds one) is not taken:
    // the renderers would light nothing with it.
    int32_t stored = 0;
    if (block.readBlockI32("type", &stored) && stored >= LIGHT_DIRECTIONAL && stored <= LIGHT_OMNI) l.type = stored;
    readFiniteFloats(block, "color", l.color, 3);
    block.readBlockBool("useTemp", &l.useTemperature);
    readFiniteFloats(block, "tempK", &l.temperature);
    readFiniteFloats(block, "bright", &l.brightness);
    readFiniteFloats(block, "size", &l.size);
    // Starts from the current lengths and comes before the shape, because the fallback below
    // derives the shape from them.
    float lengths[2] = {l.lengthX, l.lengthY};
    if (readFiniteFloats(block, "len", lengths, 2)) {
      l.lengthX = lengths[0];
      l.lengthY = lengths[1];
    }
    // Older files have no shape: a light with lengths was a rectangle.
    if (block.readBlockI32("shape", &stored) && (stored == LIGHT_SHAPE_SPHERE || stored == LIGHT_SHAPE_RECTANGLE))
      l.shape = stored;
    else
      l.shape = (l.lengthX != 0.0f || l.lengthY != 0.0f) ? LIGHT_SHAPE_RECTANGLE : LIGHT_SHAPE_SPHERE;
    block.readBlockBool("vshape", &l.visibleShape);
    readFiniteFloats(block, "spota", &l.spotAngle);
    readFiniteFloats(block, "spotv", &l.spotVignette);
    readFiniteFloats(block, "spotvs", &l.spotSharpness);
    block.readBlockBool("shadow", &l.castShadows);
    block.readBlockBool("norm", &l.normalizeBrightness);
    block.readBlockBool("2sided", &l.twoSided);
    block.readBlockBool("flare", &l.lensFlare);
    readFiniteFloats(block, "lfstrh", &l.lensFlareStrength);
    // Older files gave a radius and a brightness of another scale.
    float radius = 0.0f;
    // Uses the type and brightness read above, and the units of the document at the root, so the
    // object needs its place in the tree by now. With metres as the unit, radius 2 and brightness
    // 8, s is 1 and the result is 4. write() stores no radius, so a saved light is not converted a
    // second time.
    if (block.readBlockFloat("radius", &radius) && std::isfinite(radius) && l.type != LIGHT_DIRECTIONAL) {
      const float s = documentMetresPerUnit() * radius * 0.5f;
      l.brightness = s * s * l.brightness * 0.5f;
    }
    std::string gel;
    if (block.readBlockString("geltex", &gel)) {
      // The ray tracer indexes gels through the global texture table, where the device has one.
      cpr::TextureDesc desc{};
      desc.global = cpr::Render::getPlatformInfo().globalBindingSupport ? 1 : 0;
      uint32_t loadFlags = TEXTURE_FLAG_WATCH;
      TextureFileReference named;
      // An empty string clears the gel. When loading fails, the parsed reference left in named
      // goes to missingGel for the next write(); a gel that did load empties missingGel.
      l.gelTexture = gel.empty() ? nullptr : loadTextureReferenceNow(gel, desc, loadFlags, nullptr, &named);
      l.missingGel = l.gelTexture ? TextureFileReference() : named;
    }
    readFiniteFloats(block, "geltile", &l.gelTiling);
  }
  // Runs even when the block is absent, since the base class may have read a new transform.
  transformChanged();
}

}  // namespace orvo
