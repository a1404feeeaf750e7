// ViewerExport animation section: "AnimData" in scene.json, one keyframe entry per element and
// animation ("Anim%iObj%i.dat"), the matrix table "MatTable.bin" and one entry per skin rig
// ("SkinRig%i.dat"). The raw entries are never compressed and never signed.
//
// The section consolidates the scene (export/animatedsceneexport.h), then writes either the
// scene's playback range as one animation or, in showcase mode, one animation per clip and
// custom range of the main imported model. Lookup failures are logged and fall back; only a
// failed write of the archive stops the package.
#include <cstdio>
#include <string>

#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "export/animatedsceneexport.h"
#include "export/archiveentry.h"
#include "export/viewerexport.h"
#include "material/materialresource.h"
#include "scene/camerasceneobject.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"

namespace orvo {

namespace {

// Asks the caller's cancel callback and counts a missing request or an unset callback as "go on".
// The playback writers poll it before each animation and object. A cancel there just ends the
// loops: the JSON scopes are still closed and the result is still true, so the code that called
// the export has to ask about cancellation itself.
bool cancelled(const ViewerExportContext& p_context) {
  const ViewerPackageRequest* request = p_context.request;
  return request && request->cancelled && request->cancelled(request->progressContext);
}

// Puts one block of bytes into the archive under the given name. On failure the archive's message
// goes into r_context.error, and the playback writers rely on that: a false result with an empty
// error means one object was skipped, a false result with a message ends the package.
bool writeRawEntry(ViewerExportContext& r_context, const std::string& p_name, const char* p_mime, const void* p_data,
                   uint64_t p_size) {
  ArchiveEntry entry;
  entry.name = p_name;
  entry.mimeType = p_mime;
  std::string error;
  if (writeArchiveEntry(entry, *r_context.archive, p_data, p_size, false, nullptr, &error)) return true;
  r_context.error = error;
  return false;
}

// Builds the entry names, for example "Anim%iObj%i.dat" with 1 and 3 gives "Anim1Obj3.dat". A
// format with one number ignores the second argument, as printf does. Text past 63 characters
// would be cut off.
std::string numbered(const char* p_format, int p_a, int p_b = 0) {
  char text[64];
  std::snprintf(text, sizeof(text), p_format, p_a, p_b);
  return text;
}

// The playback range of the timeline, at most AnimatedSceneExport::kMaxFrames frames.
void playbackRange(const Scene& p_scene, uint32_t& r_start, uint32_t& r_end) {
  r_start = p_scene.timeline.selectedStart;
  // An end before the start collapses to a range of one frame, so the frame count computed from
  // the range is at least 1.
  r_end = std::max(p_scene.timeline.selectedEnd, r_start);
  // Both ends are included, hence the + 1. The sum is done in 64 bits because a range from 0 to
  // the largest uint32_t would wrap to a count of 0 and slip past the limit.
  if (uint64_t(r_end) - r_start + 1 > AnimatedSceneExport::kMaxFrames) {
    logWarning("scene playback frames %u to %u cut to %u frames", r_start, r_end, AnimatedSceneExport::kMaxFrames);
    r_end = r_start + AnimatedSceneExport::kMaxFrames - 1;
  }
}

// Picks the model for the showcase. The visit doesn't stop at the first match, so with several
// animated imports the last one visited wins. Null means that no imported model has animations.
// The type code test must stay ahead of the static_cast.
ExternalSceneObject* mainModel(const Scene& p_scene) {
  ExternalSceneObject* model = nullptr;
  p_scene.visitSceneObjects([&](SceneObject& r_object) {
    if (r_object.getTypeCode() != fourCC("EXTO")) return;
    auto* candidate = static_cast<ExternalSceneObject*>(&r_object);
    if (candidate->getAnimationSet().hasImportedAnimations()) model = candidate;
  });
  return model;
}

}  // namespace

// Runs the section in a fixed order: consolidate the scene, rename the cameras, write the shared
// tables, then write the animations. writeAnimData opens the "AnimData" object and leaves it open;
// writeScenePlayback or writeModelShowcase closes it, so neither half gives valid JSON alone.
bool ViewerExport::writeAnimation(ViewerExportContext& r_context) {
  // With animations switched off, scene.json gets no "AnimData" key at all, and this counts as
  // success.
  if (!r_context.request->exportAnimations) return true;
  Scene& scene = *r_context.scene;
  AnimatedSceneExport animated;
  const int32_t unit = scene.document ? scene.document->sceneUnits : 2;
  // Scene units per metre times the package's scale. With a unit of 0.01 m and a scale of 1 this
  // is 100, which makes the brightness scale below 100 * 100 = 10000. The square offsets
  // inverse-square falloff: distances that grow by 100 need 10000 times the brightness for the
  // same light on a surface.
  const double lengthScale = double(float(1.0 / unitMetres(unit))) * double(r_context.sceneScale);
  animated.brightnessScale = lengthScale * lengthScale;
  // The export's camera is the one the viewer opens with: it counts as the active camera.
  animated.consolidateScene(scene, r_context.mainCamera);

  // The two vectors run in parallel: names[i] is the export name of cameras[i]. Where it differs
  // from the object's own name, it replaces the partName of that camera's element. This has to
  // happen before the animations are written, because writeObjectAnimationData copies partName
  // into the JSON.
  std::vector<CameraSceneObject*> cameras;
  std::vector<std::string> names;
  collectCameraNames(scene, cameras, names);
  for (size_t i = 0; i < cameras.size(); ++i) {
    if (names[i] == cameras[i]->name) continue;
    uint32_t number = 0;
    if (!animated.index.findGlobalSceneIndex(cameras[i], number)) continue;
    // The number comes from the index, not from the element list, so it is checked against the
    // list before use. A camera that fails the check keeps its old name and the export goes on.
    if (number >= animated.objectCount()) {
      logWarning("ImportedAnimation::getObjectAnimation %i exceeds %i", int(number), int(animated.objectCount()));
      continue;
    }
    if (ImportedObjectAnimation* element = animated.getObjectAnimation(0, number)) element->partName = names[i];
  }
  if (!writeAnimData(r_context, animated)) return false;
  const bool showcase = r_context.request->settings.animationShowcase;
  const bool ok = showcase ? writeModelShowcase(r_context, animated) : writeScenePlayback(r_context, animated);
  animated.reset();
  return ok;
}

// Writes what all animations share: viewer settings, the tables from meshes, lights and materials
// to element numbers, the matrices and the skin rigs. It returns with the "AnimData" object still
// open, so that "animations" can follow inside it. False means that an archive write failed.
bool ViewerExport::writeAnimData(ViewerExportContext& r_context, AnimatedSceneExport& r_export) {
  JSONWriter& json = r_context.json;
  const ViewerExportSettings& settings = r_context.request->settings;
  json.beginObject("AnimData", false);
  json.value("hasAnimData", true);
  json.value("sceneScale", r_context.sceneScale);
  json.value("scenePlaybackSpeed", r_context.scene->timeline.speed);
  json.value("autoPlayAnims", settings.autoPlayAnimations);
  json.value("showPlayControls", settings.showPlaybackControls);
  uint32_t number = 0;
  // -1 tells the viewer that there is no selected camera. It is written both when the export has
  // no main camera and when that camera has no element number.
  if (r_context.mainCamera && r_export.findGlobalIndex(r_context.mainCamera, number)) json.value("selectedCamera", number);
  else json.value("selectedCamera", int32_t(-1));

  auto idObject = [&](uint32_t p_number) {
    json.beginObject(nullptr, true);
    json.value("partIndex", p_number);
    json.end();
  };
  // Entries here are matched by position, so a mesh without a number still gets an entry, with
  // index 0. Skipping it would shift the entries of the meshes after it. The light and material
  // lists below follow the same rule.
  json.beginArray("meshIDs", true);
  for (MeshSceneObject* mesh : r_context.meshes) {
    number = 0;
    if (!r_export.findGlobalIndex(mesh, number)) number = 0;
    idObject(number);
  }
  json.end();
  std::vector<LightSceneObject*> lights;
  getSortedLights(*r_context.scene, lights);
  json.beginArray("lightIDs", true);
  for (LightSceneObject* light : lights) {
    number = 0;
    if (!r_export.index.findGlobalSceneIndex(light, number)) {
      logWarning("AnimatedSceneExport::findGlobalIndex - No match for so %s", light->name.c_str());
      number = 0;
    }
    idObject(number);
  }
  json.end();
  json.beginArray("materialIDs", true);
  for (const auto& named : r_context.materials) {
    number = 0;
    if (!r_export.findGlobalIndex(named.second, number)) number = 0;
    idObject(number);
  }
  json.end();

  const uint32_t matrices = r_export.matrixCount();
  json.value("numMatrices", matrices);
  // The table is 16 floats per matrix, back to back and with no header, so 3 matrices make an
  // entry of 192 bytes. Without matrices there is no file, and "numMatrices" is 0.
  if (matrices > 0) {
    std::vector<float> table;
    table.reserve(size_t(matrices) * 16);
    for (uint32_t k = 0; k < matrices; ++k) table.insert(table.end(), r_export.getMatrix(k).m, r_export.getMatrix(k).m + 16);
    if (!writeRawEntry(r_context, "MatTable.bin", "animData/orvo", table.data(), table.size() * sizeof(float))) return false;
  }
  if (r_export.deformerCount() > 0) {
    json.value("numSkinningRigs", r_export.deformerCount());
    json.beginArray("skinningRigs", true);
    for (uint32_t k = 0; k < r_export.deformerCount(); ++k) {
      const AnimationDeformer* deformer = r_export.getAnimationDeformer(k);
      // The kind test is what makes the static_cast to AnimationDeformerSkeleton below valid.
      if (!deformer || deformer->kind != DEFORMER_SKELETON) continue;
      const std::string file = numbered("SkinRig%i.dat", int(k));
      json.beginObject(nullptr, true);
      json.value("file", file);
      json.end();
      MemoryWriteStream body(1024, 4096);
      static_cast<const AnimationDeformerSkeleton*>(deformer)->writeRigToStream(body);
      if (!writeRawEntry(r_context, file, "skinrig/orvo", body.data(), uint64_t(body.size()))) return false;
    }
    json.end();
  }
  return true;
}

// Writes the timeline range as the one animation of the package, with file number 0
// ("Anim0Obj%i.dat"). It is also the fallback of writeModelShowcase, which must call it before
// writing any key of its own, or "numAnimations" and the keys after it would appear twice.
bool ViewerExport::writeScenePlayback(ViewerExportContext& r_context, AnimatedSceneExport& r_export) {
  JSONWriter& json = r_context.json;
  const Scene& scene = *r_context.scene;
  uint32_t start = 0, end = 0;
  playbackRange(scene, start, end);
  const float fps = scene.timeline.usableFps();
  logInfo("Exporting scene playback frames %i to %i", int(start), int(end));
  logInfo("Saving scene playback for %i animations", 1);
  const float step = 1.0f / fps;
  // The end frame is part of the range and lasts a full step. Frames 0 to 59 at 30 fps give 60/30
  // - 0 = 2 seconds and 60 total frames.
  const float length = float(end + 1) * step - float(start) * step;
  const uint32_t totalFrames = end - start + 1;
  const uint32_t n = r_export.objectCount();
  json.value("numAnimations", uint32_t(1));
  json.value("selectedAnimation", uint32_t(0));
  json.beginArray("animations", true);
  json.beginObject(nullptr, true);
  json.value("name", "Scene Playback");
  json.value("length", length);
  json.value("totalFrames", totalFrames);
  json.value("originalFPS", fps);
  json.value("numAnimatedObjects", n);
  // The bake has to come before the object loop, which reads frame counts, times and properties
  // from the baked elements.
  r_export.bakeAnimations(start, totalFrames, length);
  json.beginArray("animatedObjects", true);
  // An object that can't be written without an archive error is left out and the loop goes on. A
  // message in r_context.error stops the export at once, with the JSON scopes still open.
  for (uint32_t i = 0; i < n && !cancelled(r_context); ++i)
    if (!writeObjectAnimationData(r_context, r_export, i, 0) && !r_context.error.empty()) return false;
  // The four ends close, in order, "animatedObjects", the animation, "animations" and the
  // "AnimData" object opened by writeAnimData.
  json.end();
  json.end();
  json.end();
  json.end();
  return true;
}

// Writes one animation per clip and custom range of the main model. Each is baked by making it the
// model's current animation for a moment, so the scene is changed during the loop and put back at
// the end. Without a model, or with one the index doesn't know, the scene playback is written
// instead.
bool ViewerExport::writeModelShowcase(ViewerExportContext& r_context, AnimatedSceneExport& r_export) {
  ExternalSceneObject* model = mainModel(*r_context.scene);
  uint32_t modelNumber = 0;
  if (!model) return writeScenePlayback(r_context, r_export);
  if (!r_export.index.findGlobalSceneIndex(model, modelNumber)) {
    logWarning("ViewerExport::writeModelShowcase - Main model \"%s\" not registered? - saving scene playback instead",
               model->name.c_str());
    return writeScenePlayback(r_context, r_export);
  }
  JSONWriter& json = r_context.json;
  const Scene& scene = *r_context.scene;
  const float fps = scene.timeline.usableFps();
  AnimationSet& set = model->getAnimationSet();
  const uint32_t c = set.importedSet.animationCount();
  const uint32_t u = uint32_t(set.customAnimations.size());
  const int32_t saved = set.currentAnimation;
  logInfo("Saving model playback for %i animations", int(c + u));
  json.value("numAnimations", c + u);
  // The model's own numbering has clips at 0 to c - 1 and custom ranges from c + 1, while the
  // viewer's list has no gap. With 3 clips and 2 ranges, index 5 is the second range and becomes 4
  // in the viewer's list.
  int32_t selected = saved > int32_t(c) ? saved - 1 : saved;
  // An index the viewer has no animation for (one keyed or stored past the clips and ranges, or
  // below 0) opens the first, which the editor also shows for an index past them.
  if (selected < 0 || int64_t(selected) >= int64_t(c) + int64_t(u)) {
    logWarning("ViewerExport::writeModelShowcase - current animation %i of \"%s\" is none of its %u; the first is selected",
               int(saved), model->name.c_str(), unsigned(c + u));
    selected = 0;
  }
  json.value("selectedAnimation", selected);
  json.beginArray("animations", true);
  const uint32_t n = r_export.objectCount();
  // Failures are carried in this flag instead of returning from inside the loop, so that the
  // model's current animation is restored on every way out of the loop.
  bool ok = true;
  for (uint32_t l = 0; l < c + u && ok && !cancelled(r_context); ++l) {
    // Turns the gapless position back into the model's numbering by stepping over index c. With 3
    // clips and 2 ranges, l = 0 to 4 gives k = 0, 1, 2, 4, 5, and k - c - 1 below then yields
    // ranges 0 and 1.
    const uint32_t k = l < c ? l : l + 1;
    float length = 0.0f;
    uint32_t totalFrames = 0;
    std::string name;
    bool present = true;
    if (k < c) {
      const ImportedAnimation* clip = set.importedSet.getAnimation(k);
      const ImportedObjectAnimation* first = clip ? set.importedSet.getObjectAnimation(k, 0) : nullptr;
      if (!clip) logWarning("ImportedAnimationSet::getObjectAnimation - no animation %i", int(k));
      if (clip && first) {
        length = clip->len;
        // The clip's first object stands for the whole clip. Its 31 frames span 30 steps, so 30 is
        // used; the test for 0 keeps the unsigned subtraction from wrapping.
        totalFrames = first->frameCount > 0 ? first->frameCount - 1 : 0;
        name = clip->name;
      }
      present = clip != nullptr;
    } else {
      const CustomAnimation& range = set.customAnimations[k - c - 1];
      // The length of a range is the distance between its ends, so frames 10 to 40 give 30 frames,
      // or 1 second at 30 fps. A range whose end lies before its start gives 0 instead of a huge
      // unsigned number.
      totalFrames = range.endFrame >= range.startFrame ? range.endFrame - range.startFrame : 0;
      length = float(totalFrames) / fps;
      name = range.name;
      present = c > 0;
    }
    if (totalFrames > AnimatedSceneExport::kMaxFrames) {
      logWarning("animation %s of %s cut to %u frames", name.c_str(), model->name.c_str(), AnimatedSceneExport::kMaxFrames);
      // The length is cut with the frames, so the viewer plays the frames kept at their own rate.
      length = float(double(length) * AnimatedSceneExport::kMaxFrames / totalFrames);
      totalFrames = AnimatedSceneExport::kMaxFrames;
    }
    // bakeAnimations takes no animation number; the choice reaches it through the model's current
    // index, so this has to be set first.
    set.currentAnimation = int32_t(k);
    r_export.bakeAnimations(scene.timeline.selectedStart, totalFrames, length);
    if (!present) continue;
    json.beginObject(nullptr, true);
    json.value("name", name);
    json.value("length", length);
    json.value("totalFrames", totalFrames);
    json.value("originalFPS", fps);
    json.value("numAnimatedObjects", n);
    json.beginArray("animatedObjects", true);
    // File numbers start at 1 here (l + 1), whereas the scene playback uses 0. As there, an object
    // that fails without an archive error is passed over and doesn't end the loop.
    for (uint32_t i = 0; i < n && ok && !cancelled(r_context); ++i)
      ok = writeObjectAnimationData(r_context, r_export, i, l + 1) || r_context.error.empty();
    json.end();
    json.end();
  }
  json.end();
  json.end();
  set.currentAnimation = saved;
  return ok;
}

// Writes one object's JSON entry and then its keyframe file, both from the element as last baked,
// so the bake for p_animation must be the latest one. False with r_context.error still empty means
// the object could not be written; false with a message means the archive failed.
bool ViewerExport::writeObjectAnimationData(ViewerExportContext& r_context, AnimatedSceneExport& r_export, uint32_t p_object,
                                            uint32_t p_animation) {
  const ImportedObjectAnimation* animation = r_export.element(p_object);
  if (!animation) {
    logWarning("ViewerExport::writeObjectAnimationData Invalid object index %i fo\tr animation %i", int(p_object),
               int(p_animation));
    return false;
  }
  const AnimatedSceneGlobalIndex& index = r_export.index;
  const std::string file = numbered("Anim%iObj%i.dat", int(p_animation), int(p_object));
  // These defaults hold for elements that don't come from an imported model: scale 1 and the
  // element's own number.
  float modelPartScale = 1.0f;
  uint32_t modelPartIndex = p_object;
  // For an imported part the scale is that of the model it belongs to, and the part index is the
  // number of its source node. The two lookups are independent: if the node isn't found, a warning
  // is logged and the element's own number stays, while the model's scale still applies.
  if (index.isImportedPart(p_object)) {
    SceneObject* part = index.getImportedPartObject(p_object);
    if (ExternalSceneObject* model = part ? findExternalSceneObject(*part) : nullptr)
      modelPartScale = model->getAnimationSet().importedSet.scale;
    if (const ImportedObjectAnimation* imported = part ? AnimatedSceneGlobalIndex::importedObjectAnimation(*part) : nullptr) {
      uint32_t node = 0;
      if (index.findNodeOf(imported, node)) modelPartIndex = node;
      else logWarning("AnimatedSceneExport::findGlobalIndex - No match for oa %s", imported->partName.c_str());
    }
  }
  JSONWriter& json = r_context.json;
  json.beginObject(nullptr, true);
  json.value("file", file);
  json.value("partName", animation->partName);
  json.value("parentIndex", animation->parentIndex);
  json.value("startTime", animation->start);
  json.value("endTime", animation->end);
  json.value("modelPartIndex", modelPartIndex);
  json.value("modelPartFPS", animation->fps);
  json.value("modelPartScale", modelPartScale);
  json.value("skinningRigIndex", animation->deformer);
  json.value("totalFrames", animation->frameCount);
  json.value("sceneObjectType", animation->nodeKind);
  if (SceneObject* object = index.getSceneObject(p_object)) {
    const Vector4 pivot = object->getPivot();
    json.value("pivotx", pivot.x);
    json.value("pivoty", pivot.y);
    json.value("pivotz", pivot.z);
  } else {
    json.value("pivotx", int32_t(0));
    json.value("pivoty", int32_t(0));
    json.value("pivotz", int32_t(0));
  }
  const AnimatedPropertySet* properties = animation->getPropertySet();
  // An element without a property set is still listed, with a count of 0 and an empty array.
  const uint32_t count = properties ? properties->getAnimatedPropertyCount() : 0;
  json.value("numAnimatedProperties", count);
  json.beginArray("animatedProperties", true);
  for (uint32_t k = 0; k < count; ++k) {
    json.beginObject(nullptr, true);
    json.value("name", properties->getAnimatedProperty(k)->name);
    json.end();
  }
  json.end();
  json.end();

  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  // The call allocates the buffer and hands it over, so it is released here with delete[]. The
  // result of the write is kept in ok first, so the buffer is freed whether or not the archive
  // accepted it.
  if (!r_export.writeObjectPropertiesToBuffer(p_object, buffer, length)) return false;
  const bool ok = writeRawEntry(r_context, file, "keyframes/orvo", buffer, length);
  delete[] buffer;
  return ok;
}

}  // namespace orvo
