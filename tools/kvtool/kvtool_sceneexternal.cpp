/*
 * Runs the scene script lines for objects with the type code EXTO, which bring in a model file and
 * can load it again. An import line creates such an object, loads it and hangs it in the scene;
 * set, get and call lines then find it by name through the context. Nothing is kept here between
 * lines, as all state lives in the scene and its objects. Setting the path or changing one of the
 * four import switches reloads at once, so later lines work on the new load. Helpers throw
 * Failure, and runSceneExternalLine turns that into -1 and a message.
 */
#include "kvtool_sceneexternal.h"

#include <cstdio>

#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "import/importedobjects.h"
#include "kvtool_scenetokens.h"
#include "scene/externalsceneobject.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::ExternalSceneObject;
using orvo::SceneObject;
using orvo::SmartReference;

using scenetokens::Failure;
using scenetokens::arg;
using scenetokens::flag;
using scenetokens::number;

ExternalSceneObject* externalOf(SceneObject* p_object) {
  if (p_object->getTypeCode() != orvo::fourCC("EXTO")) return nullptr;
  return static_cast<ExternalSceneObject*>(p_object);
}

// The switches by their line names; null for another name.
bool* switchOf(ExternalSceneObject& r_object, const std::string& p_field) {
  // Set and get share these pointers, so a new switch needs only one line here. A line name may
  // differ from its member, as replaceTransforms does.
  if (p_field == "autoReload") return &r_object.autoReload;
  if (p_field == "replaceTransforms") return &r_object.replaceTransformsOnReload;
  if (p_field == "importMeshes") return &r_object.importMeshes;
  if (p_field == "importLights") return &r_object.importLights;
  if (p_field == "importCameras") return &r_object.importCameras;
  if (p_field == "importMaterials") return &r_object.importMaterials;
  if (p_field == "fullScene") return &r_object.fullScene;
  if (p_field == "unitsChecked") return &r_object.unitsChecked;
  return nullptr;
}

void importModel(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  const std::string file = r_context.path(arg(p_tokens, 1));
  // Without a third token the model goes under the scene's root.
  SceneObject* parent = p_tokens.size() > 2 ? r_context.object(p_tokens[2]) : r_context.scene.root.get();
  if (!parent) throw Failure{"the scene has no root"};
  SmartReference<ExternalSceneObject> model(new ExternalSceneObject(&r_context.scene));
  model->name = orvo::modelBaseName(file.c_str());
  const bool loaded = model->loadFile(file, true);
  if (loaded) {
    // The model joins the scene only after a good load. After a failed one, nothing is attached or
    // selected and the reference lets go of the object on return.
    parent->addChild(model, false);
    r_context.select(model.get());
  }
  // A failed load is still a line that ran: it prints ok=0 children=0 and raises no Failure.
  std::printf("external %s ok=%d children=%u\n", model->name.c_str(), loaded ? 1 : 0,
              loaded ? model->getChildCount() : 0u);
}

bool setField(SceneMeshContext& r_context, ExternalSceneObject& r_object, const std::vector<std::string>& p_tokens) {
  const std::string& field = arg(p_tokens, 2);
  if (field == "path") {
    // The path box: a new path is loaded at once.
    r_object.setPath(r_context.path(arg(p_tokens, 3)));
    r_object.reload();
    return true;
  }
  if (field == "customRange") {
    // The tokens from 3 on are index, name, start frame and end frame.
    const double index = number(p_tokens, 3);
    orvo::AnimationSet& set = r_object.getAnimationSet();
    // An index equal to the number of ranges is allowed and appends. With two ranges, 0 and 1
    // replace, 2 adds a third and 3 is refused.
    if (index < 0 || index > double(set.customAnimations.size())) throw Failure{"no custom range " + p_tokens[3]};
    const double start = number(p_tokens, 5), end = number(p_tokens, 6);
    // 4294967295 is the largest uint32_t, so both casts below stay in range.
    if (start < 0 || end < 0 || start > 4294967295.0 || end > 4294967295.0) throw Failure{"bad frame range"};
    orvo::CustomAnimation range(arg(p_tokens, 4), uint32_t(end));
    range.startFrame = uint32_t(start);
    if (size_t(index) == set.customAnimations.size()) set.customAnimations.push_back(range);
    else set.customAnimations[size_t(index)] = range;
    // Both updates run after the list holds the new range, whether it was replaced or appended.
    set.updateCustomLengths();
    set.updateCurrentAnimationRange();
    return true;
  }
  bool* value = switchOf(r_object, field);
  if (!value) return false;
  const bool wanted = flag(p_tokens, 3);
  // The old value has to be compared before it is overwritten, and the new one is stored before
  // any reload. Setting a switch to the value it already has loads nothing, and the other four
  // switches are only stored.
  const bool changed = *value != wanted;
  *value = wanted;
  // The panel's import switches load the file again when they change.
  if (changed && (field == "importMeshes" || field == "importLights" || field == "importCameras" ||
                  field == "importMaterials"))
    r_object.reload();
  return true;
}

bool getField(ExternalSceneObject& r_object, const std::string& p_field) {
  if (p_field == "path") {
    std::printf("%s\n", r_object.path.c_str());
  } else if (p_field == "modificationTime") {
    std::printf("%lld\n", (long long)r_object.modificationTime);
  } else if (p_field == "outOfDate") {
    // Worked out by the object when asked, unlike the stored values around it.
    std::printf("%d\n", r_object.isOutOfDate() ? 1 : 0);
  } else if (const bool* value = switchOf(r_object, p_field)) {
    std::printf("%d\n", *value ? 1 : 0);
  } else {
    return false;
  }
  return true;
}

// An unknown operation gives false before the object lookup, so the line can belong to another
// object type.
bool call(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  const std::string& op = arg(p_tokens, 1);
  if (op != "reload" && op != "reloadIfChanged" && op != "writeAnimSet") return false;
  SceneObject* target = r_context.object(arg(p_tokens, 2));
  ExternalSceneObject* model = externalOf(target);
  if (!model) throw Failure{"\"" + target->name + "\" is not a EXTO object"};
  if (op == "reload") {
    const bool reloaded = model->reload();
    std::printf("reloaded=%d children=%u\n", reloaded ? 1 : 0, model->getChildCount());
  } else if (op == "reloadIfChanged") {
    std::printf("reloaded=%d\n", model->reloadIfChanged() ? 1 : 0);
  } else {
    // writePath is optional in the context; when it is not set, the path is used as typed.
    const std::string file = r_context.writePath ? r_context.writePath(arg(p_tokens, 3)) : arg(p_tokens, 3);
    orvo::SafeFileWriter out(file.c_str());
    if (!out.isOpen()) throw Failure{"cannot open " + file + " for writing"};
    orvo::Serializer serializer(&out);
    // The short-circuit matters: commit is called only if the whole set was written, so a failed
    // write is not committed.
    if (!model->getAnimationSet().write(serializer) || !out.commit()) throw Failure{"could not write " + file};
    std::printf("written\n");
  }
  return true;
}

}  // namespace

// Import is handled first because its first argument is a file, which must not be looked up as an
// object. The results are 1 for a line that ran, 0 for one not handled here and -1 with r_error.
int runSceneExternalLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error) {
  try {
    const std::string& command = p_tokens[0];
    if (command == "import") {
      importModel(r_context, p_tokens);
      return 1;
    }
    if (command == "call") return call(r_context, p_tokens) ? 1 : 0;
    if (command != "set" && command != "get") return 0;
    ExternalSceneObject* model = externalOf(r_context.object(arg(p_tokens, 1)));
    if (!model) return 0;
    if (command == "set") return setField(r_context, *model, p_tokens) ? 1 : 0;
    return getField(*model, arg(p_tokens, 2)) ? 1 : 0;
  } catch (const Failure& failure) {
    r_error = failure.message;
    return -1;
  }
}

}  // namespace kvtool
