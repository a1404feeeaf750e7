/*
 * Manages which sky object the scene shows, what that object hands to its sky resource, and how it
 * is saved and read back. A new sky enters through setSky, which copies the sky's brightness
 * values into the object; visibilityChanged then makes a shown object the scene's current sky and
 * calls activate to push brightness, rotation and placement. Several sky objects can hold one
 * resource, so the object's own fields are what gets saved, and brightness edits stay out of a
 * resource that another object is showing. Sky lights are scaled by the ratio of new to last
 * applied brightness, so code that sets brightness without meaning to change the lights must move
 * the remembered values too.
 */
#include "scene/skyboxsceneobject.h"

#include <algorithm>
#include <cstring>

#include "anim/animatedpropertyset.h"
#include "core/angle.h"
#include "core/cursor.h"
#include "core/log.h"
#include "core/path.h"
#include "core/serializer.h"
#include "resource/resource.h"
#include "scene/finitefields.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/standins.h"

namespace orvo {

// The blank sky goes in first so that the fields hold its brightness before they are registered.
// The property set is given the addresses of the fields, so a value can change without passing
// through a setter; refreshBrightness therefore compares with remembered values instead of relying
// on being told.
SkyBoxSceneObject::SkyBoxSceneObject(Scene* p_scene) : SceneObject(p_scene) {
  blankSky = getSkyBoxResource(kBlankSkyPath);
  setSky(blankSky);
  if (AnimatedPropertySet* set = getPropertySet()) {
    set->registerAnimatedProperty("Brightness", &brightness, nullptr, nullptr, 0.0f, 0.0f);
    set->registerAnimatedProperty("Light Brightness", &childLightBrightness, nullptr, nullptr, 0.0f, 0.0f);
    set->registerAnimatedProperty("Background Brightness", &backgroundBrightness, nullptr, nullptr, 0.0f, 0.0f);
    set->registerAnimatedVector("Background Color", backgroundColor, nullptr, false);
    set->registerAnimatedProperty("Rotation", &rotation, nullptr, nullptr, 0.0f, 0.0f);
    set->registerAnimatedProperty("Preset", &preset, nullptr, nullptr, 0);
    PropertyGroup* render = set->addPropertyGroup("Render Settings", nullptr);
    set->registerAnimatedProperty("Blur Size", &blur, render, nullptr, 0.0f, 0.0f);
    if (AnimatedProperty* target = set->findAnimatedProperty("SetCameraTarget", nullptr, true)) target->hidden = 1;
  }
  flags |= SOF_EXCLUSIVE_VISIBLE;
}

SkyBoxSceneObject::~SkyBoxSceneObject() {
  // The current sky hands over to the scene's default sky, or to none when this object is itself
  // the default. The pointer is switched before the fallback is shown, so the fallback is already
  // the active sky when its visibility changes.
  if (scene && scene->currentSky == this) {
    SkyBoxSceneObject* fallback = scene->defaultSky != this ? scene->defaultSky : nullptr;
    scene->currentSky = fallback;
    if (fallback) fallback->setHidden(false, true);
  }
  // Done last, because the fallback above is read from this pointer.
  if (scene && scene->defaultSky == this) scene->defaultSky = nullptr;
}

bool SkyBoxSceneObject::isActiveSky() const { return scene && scene->currentSky == this; }

void SkyBoxSceneObject::setSky(SmartReference<SkyBoxResource> p_sky) {
  if (!p_sky) return;
  sky = p_sky;
  // Any sky set here replaces a missing one, so read must store the missing path after this call,
  // not before.
  m_missingSkyPath.clear();
  if (isActiveSky()) scene->currentSkyResource = sky;
  // All four values get the same number, so the next refresh finds no change and leaves the sky
  // lights alone: a sky with brightness 2 gives (2 x 2) / (2 x 2) = 1.
  brightness = childLightBrightness = previousChildLightBrightness = m_appliedBrightness = sky->brightness;
  backgroundBrightness = sky->backgroundBrightness;
  importanceSample = sky->useImportance != 0;
  transformChanged();
}

void SkyBoxSceneObject::transformChanged() {
  // Only the active sky writes its placement, since the resource may be in use by another sky
  // object with a different rotation.
  if (!sky || !isActiveSky()) return;
  matrix world = getWorldTransform();
  // The translation is dropped: a sky is infinitely far away, so only its orientation counts.
  world.m[12] = world.m[13] = world.m[14] = 0.0f;
  std::memcpy(sky->skyToWorld, world.m, sizeof(world.m));
  matrix inverse = world;
  // A matrix that cannot be inverted leaves the previous worldToSky in place.
  if (invertAffineMatrix(inverse)) std::memcpy(sky->worldToSky, inverse.m, sizeof(inverse.m));
}

// Works in either order when one sky replaces another. If the new one is shown first, the old one
// is no longer active when it hides and changes nothing; if the old one hides first, the blank sky
// it puts in is replaced as soon as the new one is shown.
void SkyBoxSceneObject::visibilityChanged() {
  if (!scene) return;
  if (!isEffectivelyHidden()) {
    scene->currentSkyResource = sky;
    // Must be set before activate, which returns at once for a sky that is not the current one.
    scene->currentSky = this;
    activate();
  } else if (isActiveSky()) {
    scene->currentSkyResource = blankSky;
    scene->currentSky = scene->defaultSky;
  }
}

void SkyBoxSceneObject::activate() {
  if (!isActiveSky()) return;
  refreshBrightness();
  setRotation(rotation);
  // Comes after setRotation so that the sky receives the orientation just set.
  transformChanged();
}

void SkyBoxSceneObject::refreshBrightness() {
  // The floor keeps brightness above zero, so a later refresh can still form a ratio from it.
  brightness = std::max(brightness, 1e-8f);
  const float oldBrightness = m_appliedBrightness;
  m_appliedBrightness = brightness;
  // A sky another sky object is showing keeps that object's values; this one's reach it when
  // it is shown.
  if (mayChangeSky()) {
    sky->brightness = brightness;
    sky->backgroundBrightness = backgroundBrightness;
    sky->useImportance = importanceSample ? 1 : 0;
  }
  const float oldChild = previousChildLightBrightness;
  previousChildLightBrightness = childLightBrightness;
  // Both products are floored, which lets lights come back from zero. With brightness 1, a child
  // value going from 1 to 0 scales a light of 3 by 1e-8 to 3e-8; going back to 1 scales it by 1 /
  // 1e-8, to 3 again. A second refresh with nothing changed gives a factor of 1.
  const float factor =
      std::max(childLightBrightness * brightness, 1e-8f) / std::max(oldBrightness * oldChild, 1e-8f);
  for (LightSceneObject* light = nextSkyLight(nullptr); light; light = nextSkyLight(light))
    light->getLight()->brightness *= factor;
}

bool SkyBoxSceneObject::mayChangeSky() const {
  // Without a scene nothing else can be showing the sky, so the values may go in. Otherwise an
  // inactive object may write only while the scene's current resource is a different one.
  return sky && (isActiveSky() || !scene || scene->currentSkyResource.get() != sky.get());
}

void SkyBoxSceneObject::setImportanceSample(bool p_on) {
  importanceSample = p_on;
  if (mayChangeSky()) sky->useImportance = p_on ? 1 : 0;
}

void SkyBoxSceneObject::setBrightness(float p_value) {
  brightness = p_value;
  refreshBrightness();
}

void SkyBoxSceneObject::setChildLightBrightness(float p_value) {
  // Moving the previous value along hides the step from the next refresh: going from 1 to 0.5 at
  // constant brightness still gives a factor of 1.
  childLightBrightness = previousChildLightBrightness = p_value;
}

// Looks at direct children only, in their order. The child equal to p_after switches the search on
// and is itself skipped; if p_after is not among the children, the result is null. The type code
// is checked before the cast.
LightSceneObject* SkyBoxSceneObject::nextSkyLight(const SceneObject* p_after) const {
  bool passed = p_after == nullptr;
  for (const SmartReference<SceneObject>& child : children) {
    if (!passed) {
      passed = child.get() == p_after;
      continue;
    }
    if (child->getTypeCode() != fourCC("LITO")) continue;
    auto* light = static_cast<LightSceneObject*>(child.get());
    if (light->getLight()->type == LIGHT_DIRECTIONAL) return light;
  }
  return nullptr;
}

// The search restarts from the first child on each pass, because the removed light is no longer a
// child to continue from. Lights that are not directional stay.
void SkyBoxSceneObject::clearLightChildren() {
  while (LightSceneObject* light = nextSkyLight(nullptr)) removeChild(light);
}

// The null test comes before any change, so a failed import or load keeps the old sky and its
// lights. Eviction has to follow setSky, which lets go of the previous sky; before that the sky
// would still count as used.
bool SkyBoxSceneObject::takeSky(SmartReference<SkyBoxResource> p_sky) {
  if (!p_sky) return false;
  clearLightChildren();
  setSky(p_sky);
  setHidden(false, true);
  // Skies are large: those nothing uses any more leave the cache at once.
  evictUnusedResources(RESOURCE_SKYBOX);
  return true;
}

bool SkyBoxSceneObject::importImage(const std::string& p_path) {
  CursorScope wait(CURSOR_WAIT);
  // The background's lighting is limited to 25 times the average luminance, as for skies the
  // library and plugins make from images: a small sun does not swamp the ambient backdrop.
  SmartReference<SkyBoxResource> made = createSkyBoxFromImage(p_path.c_str(), 25.0f);
  if (!made) return false;
  // Stored only once a sky was made, so a failed import keeps the path of the earlier image.
  imagePath = p_path;
  return takeSky(made);
}

bool SkyBoxSceneObject::loadSky(const std::string& p_path) {
  CursorScope wait(CURSOR_WAIT);
  return takeSky(getSkyBoxResource(p_path.c_str()));
}

bool SkyBoxSceneObject::saveSkyFile(const char* p_path) const {
  if (!sky) return false;
  SkyBoxResource& r = *sky;
  const float shownBrightness = r.brightness, shownBackground = r.backgroundBrightness;
  const uint8_t shownImportance = r.useImportance;
  // The resource is lent this object's values for the write and gets the shown ones back
  // afterwards, whether or not saveFile succeeded.
  r.brightness = brightness;
  r.backgroundBrightness = backgroundBrightness;
  r.useImportance = importanceSample ? 1 : 0;
  const bool written = r.saveFile(p_path);
  r.brightness = shownBrightness;
  r.backgroundBrightness = shownBackground;
  r.useImportance = shownImportance;
  return written;
}

void SkyBoxSceneObject::addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) {
  std::vector<SmartReference<VPTool>> kept;
  for (const SmartReference<VPTool>& tool : r_tools) {
    const uint32_t code = tool ? tool->getTypeCode() : 0;
    if (code == VPTOOL_SELECTION_ONLY || code == VPTOOL_AREA_MARQUEE || code == VPTOOL_AREA_ELLIPSE ||
        code == VPTOOL_AREA_LASSO || code == VPTOOL_AREA_POLY)
      kept.push_back(tool);
  }
  r_tools.swap(kept);
}

namespace {

// A relative stored path names a file beside the scene when one is there (a packed bundle's
// skies); otherwise it is one of the program's own skies, found from the program's folder.
std::string resolvedSkyPath(const std::string& p_stored) {
  if (isAbsolutePath(p_stored.c_str()) || getResourceFolder().empty()) return p_stored;
  const std::string beside = pathMakeAbsolute(p_stored.c_str());
  return isFileReadable(beside.c_str()) ? beside : p_stored;
}

}  // namespace

bool SkyBoxSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  const char* path = !m_missingSkyPath.empty() ? m_missingSkyPath.c_str() : sky ? sky->name() : nullptr;
  const bool embedded = !path || !*path;
  {
    Serializer::WriteBlock block("SkySO", p_serializer);
    if (!embedded) block.addString("skyPath", path);
    // Tells read that the sky's own data follows this block in the stream.
    block.addBool("fullData", embedded);
    // This object's own: the sky resource may be shared with a sky object shown in its place.
    block.addFloat("bright", brightness);
    block.addFloat("liteBite", childLightBrightness);
    block.addBool("sample", importanceSample);
    block.addI32("bgMode", mode);
    block.addFloat("bgBlur", blur);
    block.addFloat("bgBright", backgroundBrightness);
    block.addFloats("bgColor", backgroundColor, 4);
    block.addFloat("rotY", rotation);
    block.addString("imgPath", imagePath);
    // finish stands first so that it runs even when an earlier step has failed.
    ok = block.finish() && ok;
  }
  // A sky without a file travels whole with the scene; never as ZPIC inside a scene.
  if (embedded && sky && p_serializer.stream) ok = writeSkyBox(*sky, *p_serializer.stream, true) && ok;
  return ok;
}

void SkyBoxSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  flags &= ~uint32_t(SOF_NO_COPY);
  // Set again after the base class has read its part, so a scene file cannot leave a sky without
  // exclusive visibility.
  flags |= SOF_EXCLUSIVE_VISIBLE;
  Serializer::ReadBlock block("SkySO", p_serializer);
  if (!block.found()) return;
  // Read into locals because setSky overwrites the fields with the sky's own values; applyStored
  // puts these back afterwards. A value the block lacks counts as 1, or as on for the importance
  // flag.
  float readBrightness = 1.0f, lightBrightness = 1.0f, readBackground = 1.0f;
  bool sample = true, fullData = false;
  readFiniteFloats(block, "bright", &readBrightness);
  readFiniteFloats(block, "liteBite", &lightBrightness);
  readFiniteFloats(block, "bgBright", &readBackground);
  block.readBlockBool("sample", &sample);
  // A backdrop mode that is none of the four (a damaged file) is not taken: it drew nothing.
  int32_t storedMode = mode;
  if (block.readBlockI32("bgMode", &storedMode) && storedMode >= 0 && storedMode <= 3) mode = storedMode;
  readFiniteFloats(block, "bgBlur", &blur);
  readFiniteFloats(block, "rotY", &rotation);
  block.readBlockBool("fullData", &fullData);
  if (!readFiniteFloats(block, "bgColor", backgroundColor, 4)) needsDefaultBackground = true;
  // The stored values override those the sky file or the embedded sky carries.
  auto applyStored = [&]() {
    if (sky) {
      sky->brightness = readBrightness;
      sky->useImportance = sample ? 1 : 0;
      sky->backgroundBrightness = readBackground;
    }
    // The remembered values are set along with the current ones, so the refresh at the end does
    // not scale the lights: stored values 2 and 3 give 6 / 6 = 1.
    brightness = m_appliedBrightness = readBrightness;
    importanceSample = sample;
    childLightBrightness = previousChildLightBrightness = lightBrightness;
    backgroundBrightness = readBackground;
  };
  std::string skyPath;
  if (block.readBlockString("skyPath", &skyPath)) {
    SmartReference<SkyBoxResource> found = getSkyBoxResource(resolvedSkyPath(skyPath).c_str());
    setSky(found ? found : getSkyBoxResource(kDefaultSkyPath));
    // Follows setSky, which clears this path.
    if (!found && !skyPath.empty()) m_missingSkyPath = skyPath;
    applyStored();
  }
  block.readBlockString("imgPath", &imagePath);
  if (fullData && p_serializer.stream) {
    SmartReference<SkyBoxResource> embedded = readSkyBox(*p_serializer.stream);
    if (!embedded) {
      // The rest of the scene still reads: the object's blocks end where its window ends.
      logWarning("the sky stored in the scene cannot be read; the default sky is used");
      embedded = getSkyBoxResource(kDefaultSkyPath);
    }
    setSky(embedded);
    applyStored();
  }
  transformChanged();
  refreshBrightness();
}

void SkyBoxSceneObject::readFinalize() {
  if (needsDefaultBackground) {
    // Cleared so that a further call does not overwrite a colour chosen since.
    needsDefaultBackground = false;
    std::copy(kDefaultBackgroundColor, kDefaultBackgroundColor + 4, backgroundColor);
  }
  transformChanged();
}

void SkyBoxSceneObject::setRotation(float p_degrees) {
  float r = p_degrees;
  if (AnimatedPropertySet* set = getPropertySet()) {
    AnimatedProperty* property = set->findAnimatedProperty("Rotation", nullptr, true);
    if (property && property->keys.getKeyFrameCount() > 0) {
      const float frame = scene ? Timeline::framePosition(scene->timeline.time, scene->timeline.fps) : 0.0f;
      // With a keyed value of 350 at the current frame, an input of 10 becomes 370, so a key set
      // from it turns 20 degrees onward instead of 340 back. Without keys the input is used as
      // given.
      r = float(unwrapAngleNear(r, property->valueAt(frame)));
    }
  }
  rotation = r;
  matrix local = transform.getMatrix();
  setRotationAboutAxis(local, r, 1);
  setLocalTransform(local);
}

}  // namespace orvo
