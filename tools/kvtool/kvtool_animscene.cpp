// kvtool anim scene SCENE.json --op OP...: a scene posed and played over its timeline.
//
// SCENE.json: {"fps", "frames", "range": [A, B], "loop", "speed", "snap", "objects": [...],
// "selected": [names]}; an object {"name", "type" (GRPO|TTBL|CAMO|MSHO|EXTO), "parent" ("" for
// the root), "pivot": [x, y, z], "values": {PATH: V}, "keys": {PATH: [[F, V, MODE]...]},
// "part" (the node index in the model's clips), "animset" (EXTO: a file with the "AnimSet"
// blocks and the imported set), "mesh" (MSHO: an OBJ file, made dynamic)}. PATH is the
// property's group names and name joined by '/'. The default scene is built first; the ops run
// in order:
//   pose T | apply NAME T [force] | edit NAME PATH=V | value NAME PATH | local NAME T |
//   world NAME T | matrix NAME | visible NAME | camera NAME | target | time T | play DT STEPS |
//   autokey | keyrange | keys NAME PATH | vertex NAME I
// Scenes with mesh objects open the GPU device (their vertex buffers live there).
#include <cJSON.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "anim/propertygroup.h"
#include "anim/sceneobjectanimator.h"
#include "core/filestream.h"
#include "core/serializer.h"
#include "kvtool_gpusession.h"
#include "mesh/mesh.h"
#include "mesh/objfixture.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "kvtool_anim.h"
#include "app/editor.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneposing.h"

namespace kvtool {

namespace {

using orvo::SceneObject;

// Thrown by the helpers and by SceneRun, and caught in runAnimScene, which turns the message into
// the tool's failure result. Nothing between the two has to pass an error code along.
struct SceneError {
  std::string message;
};

// Owns the parsed tree, so the early returns in runAnimScene free it too; cJSON_Delete accepts
// null. Strings and items taken from the tree are valid only while this object lives.
struct JsonDocument {
  cJSON* root = nullptr;
  ~JsonDocument() { cJSON_Delete(root); }
};

// Walks the groups from the root group, one path segment at a time: "A/B/c" becomes
// findChild("A"), findChild("B") and then findProperty("c") on the last group. A path without a
// slash is looked up directly in the root group. A missing set, root group or child ends the loop
// with null.
orvo::AnimatedProperty* propertyAtPath(SceneObject& p_object, const std::string& p_path) {
  orvo::AnimatedPropertySet* set = p_object.getPropertySet();
  orvo::PropertyGroup* group = set ? set->getRootGroup() : nullptr;
  size_t start = 0;
  while (group) {
    const size_t slash = p_path.find('/', start);
    if (slash == std::string::npos) return group->findProperty(p_path.substr(start).c_str(), false, false);
    group = group->findChild(p_path.substr(start, slash - start).c_str());
    start = slash + 1;
  }
  return nullptr;
}

// The returned reference is always valid, because a failed lookup throws; callers can use it in
// the same expression.
orvo::AnimatedProperty& requireProperty(SceneObject& p_object, const std::string& p_path) {
  orvo::AnimatedProperty* property = propertyAtPath(p_object, p_path);
  if (!property) throw SceneError{"no property '" + p_path + "' on '" + p_object.name + "'"};
  return *property;
}

// Prints the sixteen floats in storage order on one line. Nine significant digits are enough to
// recover a float exactly, so printed matrices can be compared without rounding loss.
void printMatrix(const orvo::matrix& p_m) {
  for (int i = 0; i < 16; ++i) std::printf(i ? " %.9g" : "%.9g", double(p_m.m[i]));
  std::printf("\n");
}

// A missing item arrives here as null and fails the type test like a string would, so callers may
// pass a lookup result unchecked.
double number(const cJSON* p_item, const char* p_what) {
  if (!cJSON_IsNumber(p_item)) throw SceneError{std::string("expected a number for ") + p_what};
  return p_item->valuedouble;
}

// Accepts whole numbers from 0 to 4294967295. The negated comparison also refuses NaN, and the
// range tests come before the cast so that the cast stays in range. The last test drops fractions:
// 2.5 casts to 2, which differs from 2.5, so it throws.
uint32_t frameNumber(double p_value) {
  if (!(p_value >= 0.0) || p_value > 4294967295.0 || p_value != double(uint64_t(p_value)))
    throw SceneError{"bad frame " + formatAnimDouble(p_value)};
  return uint32_t(p_value);
}

class SceneRun {
 public:
  // Builds everything the operations need, and throws SceneError on the first bad entry. The scene
  // is handed to the editor before the JSON is read, so the later steps all change a scene that is
  // already attached.
  explicit SceneRun(const cJSON* p_root) : m_scene(new orvo::Scene(true)) {
    m_scene->resetToDefault();
    m_editor.setScene(m_scene);
    readTimeline(p_root);
    if (const cJSON* objects = cJSON_GetObjectItem(p_root, "objects")) {
      const cJSON* object = nullptr;
      // Objects are added in file order and a parent is looked up by name while its child is
      // added, so a parent has to be listed before its children.
      cJSON_ArrayForEach(object, objects) addObject(object);
    }
    if (const cJSON* selected = cJSON_GetObjectItem(p_root, "selected")) {
      const cJSON* name = nullptr;
      cJSON_ArrayForEach(name, selected) {
        if (!cJSON_IsString(name)) throw SceneError{"a selected name is not a string"};
        // Resolved after the objects loop, so a selected name may refer to any object of the file;
        // an unknown name throws.
        m_scene->selection.push_back(find(name->valuestring));
      }
    }
  }
  // Members are destroyed in reverse order, so m_scene's reference goes before m_editor does.
  // Detaching here means the editor no longer has the scene set when that happens.
  ~SceneRun() { m_editor.setScene(nullptr); }

  void run(const Args& p_ops, size_t& r_at);

 private:
  // A key that is absent leaves the timeline's present value alone. "loop" and "snap" count as on
  // for a JSON true only; a number such as 1 turns them off.
  void readTimeline(const cJSON* p_root) {
    orvo::Timeline& t = m_scene->timeline;
    if (const cJSON* v = cJSON_GetObjectItem(p_root, "fps")) t.fps = float(number(v, "fps"));
    if (const cJSON* v = cJSON_GetObjectItem(p_root, "frames")) t.frameCount = frameNumber(number(v, "frames"));
    if (const cJSON* v = cJSON_GetObjectItem(p_root, "speed")) t.speed = float(number(v, "speed"));
    if (const cJSON* v = cJSON_GetObjectItem(p_root, "loop")) t.loop = cJSON_IsTrue(v);
    if (const cJSON* v = cJSON_GetObjectItem(p_root, "snap")) t.snapToFrame = cJSON_IsTrue(v);
    if (const cJSON* range = cJSON_GetObjectItem(p_root, "range")) {
      if (cJSON_GetArraySize(range) != 2) throw SceneError{"range needs two frames"};
      t.selectedStart = frameNumber(number(cJSON_GetArrayItem(range, 0), "range"));
      t.selectedEnd = frameNumber(number(cJSON_GetArrayItem(range, 1), "range"));
    }
  }

  // The steps build on each other: the object is created, named and put under its parent, then
  // gets pivot, values and keys. Property paths are resolved on the finished object, so its type
  // decides which paths exist.
  void addObject(const cJSON* p_object) {
    const cJSON* name = cJSON_GetObjectItem(p_object, "name");
    const cJSON* type = cJSON_GetObjectItem(p_object, "type");
    if (!cJSON_IsString(name) || !cJSON_IsString(type)) throw SceneError{"an object needs a name and a type"};
    const std::string code = type->valuestring;
    // This list also guarantees a code of exactly four characters, which the indexing into code[0]
    // to code[3] below relies on.
    if (code != "GRPO" && code != "TTBL" && code != "CAMO" && code != "MSHO" && code != "EXTO")
      throw SceneError{"unsupported object type '" + code + "'"};
    orvo::SmartReference<SceneObject> object;
    if (code == "EXTO") {
      object = new orvo::ExternalSceneObject(m_scene.get());
      readAnimationSet(static_cast<orvo::ExternalSceneObject&>(*object), p_object);
    } else if (code == "MSHO") {
      object = makeMeshObject(p_object);
    } else {
      const char text[5] = {code[0], code[1], code[2], code[3], 0};
      object = m_scene->createObject(orvo::fourCC(text));
    }
    if (!object) throw SceneError{"cannot create a '" + code + "' object"};
    object->name = name->valuestring;
    if (const cJSON* part = cJSON_GetObjectItem(p_object, "part"))
      object->getAnimator()->setModelAnimationPart(frameNumber(number(part, "part")));
    // The root is the default parent; it stays in place when "parent" is absent, is not a string
    // or is empty.
    SceneObject* parent = m_scene->root.get();
    const cJSON* parentName = cJSON_GetObjectItem(p_object, "parent");
    if (cJSON_IsString(parentName) && parentName->valuestring[0]) parent = find(parentName->valuestring);
    parent->addChild(object, false);
    if (const cJSON* pivot = cJSON_GetObjectItem(p_object, "pivot")) {
      if (cJSON_GetArraySize(pivot) != 3) throw SceneError{"pivot needs three values"};
      object->setPivot(float(number(cJSON_GetArrayItem(pivot, 0), "pivot")),
                       float(number(cJSON_GetArrayItem(pivot, 1), "pivot")),
                       float(number(cJSON_GetArrayItem(pivot, 2), "pivot")));
    }
    const cJSON* item = nullptr;
    // With no "values" the lookup gives null and the loop runs zero times. The item's key is the
    // property path, and it doubles as the label in the error for a value that is not a number.
    cJSON_ArrayForEach(item, cJSON_GetObjectItem(p_object, "values")) {
      requireProperty(*object, item->string).set(number(item, item->string));
    }
    cJSON_ArrayForEach(item, cJSON_GetObjectItem(p_object, "keys")) {
      orvo::AnimatedProperty& property = requireProperty(*object, item->string);
      const cJSON* key = nullptr;
      cJSON_ArrayForEach(key, item) {
        if (cJSON_GetArraySize(key) != 3) throw SceneError{"a key is [frame, value, mode]"};
        // The JSON order is frame, value, mode, while setKeyFrame takes the value first: [10, 2.5,
        // 1] becomes setKeyFrame(2.5, 10, 1). The mode is cut to an integer.
        property.keys.setKeyFrame(number(cJSON_GetArrayItem(key, 1), "a key value"),
                                  frameNumber(number(cJSON_GetArrayItem(key, 0), "a key frame")),
                                  int32_t(number(cJSON_GetArrayItem(key, 2), "a key mode")));
      }
    }
    // The returned matrix is dropped; the call is made for its effect on the transform, once
    // pivot, values and keys are in. The edit operation ends the same way.
    object->transform.getMatrix();
  }

  // "animset" is optional, and without it the model keeps the set it was created with. Once a file
  // is named, failing to open or read it is an error.
  static void readAnimationSet(orvo::ExternalSceneObject& r_model, const cJSON* p_object) {
    const cJSON* file = cJSON_GetObjectItem(p_object, "animset");
    if (!file) return;
    if (!cJSON_IsString(file)) throw SceneError{"animset names a file"};
    orvo::FileStream in(file->valuestring, orvo::FILE_MODE_READ);
    if (!in.isOpen()) throw SceneError{std::string("cannot open '") + file->valuestring + "'"};
    orvo::Serializer serializer(&in);
    if (!r_model.getAnimationSet().read(serializer, 0))
      throw SceneError{std::string("cannot read the animation set of '") + file->valuestring + "'"};
  }

  // Needs the GPU device to be open already, which runAnimScene sees to by scanning the object
  // types before it builds the scene.
  orvo::SmartReference<SceneObject> makeMeshObject(const cJSON* p_object) {
    const cJSON* file = cJSON_GetObjectItem(p_object, "mesh");
    if (!cJSON_IsString(file)) throw SceneError{"a mesh object needs a \"mesh\" OBJ file"};
    orvo::ObjFixture fixture;
    std::string error;
    if (!orvo::readObjFixture(file->valuestring, fixture, error)) throw SceneError{error};
    orvo::SmartReference<orvo::MeshSceneObject> mesh(new orvo::MeshSceneObject(m_scene.get()));
    // The order matters: makeDynamic runs only after setMesh has succeeded. Either failure gives
    // the same message.
    if (!mesh->setMesh(fixture.mesh, 0) || !mesh->makeDynamic())
      throw SceneError{std::string("no dynamic buffers for '") + file->valuestring + "'"};
    // Takes a second reference to the object while the local one still holds it, so the object
    // outlives this function.
    return orvo::SmartReference<SceneObject>(mesh.get());
  }

  // Returns a non-null pointer or throws, which is why the operations dereference the result
  // without a test.
  SceneObject* find(const std::string& p_name) const {
    SceneObject* object = m_scene->findObjectByName(p_name);
    if (!object) throw SceneError{"no object named '" + p_name + "'"};
    return object;
  }

  // The editor whose animation pass drives the scene (no windows: the run has no desktop).
  orvo::Editor m_editor;
  orvo::SmartReference<orvo::Scene> m_scene;
};

// Runs one operation. On entry r_at is at the operation's name, and on return it is just past the
// last argument used, so the caller can start the next operation from there. The scene, its
// timeline and the editor carry over from one operation to the next, so their order matters.
void SceneRun::run(const Args& p_ops, size_t& r_at) {
  // Every required argument is taken through this cursor, so a command line that ends too early
  // throws with the name of what was missing.
  auto next = [&](const char* p_what) -> const std::string& {
    if (r_at >= p_ops.size()) throw SceneError{std::string("missing ") + p_what};
    return p_ops[r_at++];
  };
  auto seconds = [&]() {
    double value = 0;
    const std::string& text = next("a time");
    if (!parseDouble(text, value)) throw SceneError{"bad time '" + text + "'"};
    return float(value);
  };
  orvo::Timeline& timeline = m_scene->timeline;
  const std::string op = next("an operation");
  if (op == "pose") {
    // Time and frame are separate fields, so the frame is worked out again whenever the time is
    // set. This operation then animates the scene directly, without the editor.
    timeline.time = seconds();
    timeline.frame = orvo::frameAtTime(timeline.time, orvo::sceneFrameRate(m_scene.get()));
    m_scene->animateToCurrentFrame();
  } else if (op == "apply") {
    SceneObject* object = find(next("an object name"));
    const float t = seconds();
    // The optional word is consumed only when it is there; any other word stays for the next
    // operation.
    const bool force = r_at < p_ops.size() && p_ops[r_at] == "force";
    if (force) ++r_at;
    orvo::applyAtTime(*object, t, force);
  } else if (op == "edit") {
    SceneObject* object = find(next("an object name"));
    const std::string& edit = next("PATH=V");
    // Splits at the last '=', so a property path may itself contain one: "A/b=2" gives the path
    // "A/b" and the value 2.
    const size_t equals = edit.rfind('=');
    double value = 0;
    if (equals == std::string::npos || !parseDouble(edit.substr(equals + 1), value))
      throw SceneError{"edit needs PATH=V, not '" + edit + "'"};
    requireProperty(*object, edit.substr(0, equals)).set(value);
    object->transform.getMatrix();
  } else if (op == "value") {
    SceneObject* object = find(next("an object name"));
    std::printf("%s\n", formatAnimDouble(requireProperty(*object, next("a property path")).get()).c_str());
  } else if (op == "local" || op == "world") {
    SceneObject* object = find(next("an object name"));
    const float t = seconds();
    // Both take the time from the command line and leave the timeline as it is, while "matrix"
    // below takes no time and prints the object's present local transform.
    printMatrix(op == "local" ? orvo::getLocalTransformAtTime(*object, t) : orvo::getWorldTransformAtTime(*object, t));
  } else if (op == "matrix") {
    printMatrix(find(next("an object name"))->getLocalTransform());
  } else if (op == "visible") {
    SceneObject* object = find(next("an object name"));
    const orvo::SceneObjectAnimator* animator = object->getAnimator();
    // An object without an animator prints visible=0.
    std::printf("visible=%d hidden=%d\n", animator && animator->visible ? 1 : 0, object->isEffectivelyHidden() ? 1 : 0);
  } else if (op == "camera") {
    SceneObject* object = find(next("an object name"));
    // The type code is checked first because the static_cast below does no checking of its own.
    if (object->getTypeCode() != orvo::fourCC("CAMO")) throw SceneError{"'" + object->name + "' is not a camera"};
    const auto& camera = static_cast<const orvo::CameraSceneObject&>(*object);
    std::printf("fov=%.6g focal=%.6g\n", double(camera.view.fieldOfView), double(camera.focalLength));
  } else if (op == "target") {
    // A scene without a main camera and a camera without a target both print "target=none".
    SceneObject* target = m_scene->mainCamera ? m_scene->mainCamera->lookAtTarget.get() : nullptr;
    std::printf("target=%s\n", target ? target->name.c_str() : "none");
  } else if (op == "time") {
    // Playback is switched off and the editor is updated with a zero delta, so this sets a point
    // in time through the editor's own pass, unlike "pose".
    timeline.playing = false;
    timeline.time = seconds();
    timeline.frame = orvo::frameAtTime(timeline.time, orvo::sceneFrameRate(m_scene.get()));
    m_editor.updateAnimation(0.0f);
  } else if (op == "play") {
    double delta = 0, steps = 0;
    // The upper limit keeps the later cast to int in range. A fractional count is cut, so 2.7 runs
    // two steps.
    if (!parseDouble(next("a frame delta"), delta) || !parseDouble(next("a step count"), steps) || steps < 0 ||
        steps > 1e6)
      throw SceneError{"play needs DT STEPS"};
    timeline.playing = true;
    // Cleared first so that the ended column reports this run and not an earlier one.
    m_editor.playbackEnded = false;
    for (int i = 0; i < int(steps); ++i) {
      // Every step prints a line, even after the editor has stopped playback, so the output has as
      // many lines as there were steps.
      m_editor.updateAnimation(float(delta));
      std::printf("time=%.9g current=%.9g frame=%u playing=%d ended=%d snap=%d\n", double(timeline.time),
                  double(timeline.getCurrentTime()), timeline.frame, timeline.playing ? 1 : 0,
                  m_editor.playbackEnded ? 1 : 0, timeline.snapToFrame ? 1 : 0);
    }
  } else if (op == "autokey") {
    m_scene->setKeysAtCurrentFrame();
  } else if (op == "keyrange") {
    // Both start at zero, so the line has defined numbers to print when no key is found.
    uint32_t first = 0, last = 0;
    const bool found = m_scene->getKeyFrameRange(first, last);
    std::printf("found=%d first=%u last=%u\n", found ? 1 : 0, first, last);
  } else if (op == "keys") {
    SceneObject* object = find(next("an object name"));
    const orvo::AnimatedProperty& property = requireProperty(*object, next("a property path"));
    std::string line;
    // Entries are frame:value:mode joined by ';'. A property without keys prints an empty line.
    for (uint32_t i = 0; i < property.keys.getKeyFrameCount(); ++i) {
      const orvo::KeyFrame& key = property.keys.keys()[i];
      if (i) line += ';';
      line += std::to_string(key.frame) + ":" + formatAnimDouble(key.value) + ":" + std::to_string(key.lerptype);
    }
    std::printf("%s\n", line.c_str());
  } else if (op == "vertex") {
    SceneObject* object = find(next("an object name"));
    double index = 0;
    if (!parseDouble(next("a vertex index"), index)) throw SceneError{"bad vertex index"};
    if (object->getTypeCode() != orvo::fourCC("MSHO")) throw SceneError{"'" + object->name + "' is not a mesh object"};
    const orvo::SmartReference<orvo::Mesh>& mesh = static_cast<orvo::MeshSceneObject&>(*object).mesh;
    // The const reference selects the read-only form of attribute(). An object without a mesh
    // gives null here and is refused below.
    const float* positions = mesh ? static_cast<const orvo::Mesh&>(*mesh).attribute(orvo::MESH_ATTR_POSITION) : nullptr;
    // The null test comes first because numVertices() needs a mesh. The negated comparison refuses
    // NaN, and the bound is checked before the cast. With 8 vertices, index 7 passes while 8 and
    // 2.5 throw.
    if (!positions || !(index >= 0) || index >= double(mesh->numVertices()) || index != double(uint32_t(index)))
      throw SceneError{"no vertex " + formatAnimDouble(index) + " on '" + object->name + "'"};
    // Positions are three packed floats per vertex, so vertex 2 starts at float 6.
    const float* p = positions + 3 * size_t(index);
    std::printf("%.9g %.9g %.9g\n", double(p[0]), double(p[1]), double(p[2]));
  } else {
    throw SceneError{"unknown operation '" + op + "'"};
  }
}

}  // namespace

int runAnimScene(const Args& p_args) {
  if (p_args.size() < 2) return fail("anim scene: use 'anim scene SCENE.json --op OP...'");
  std::vector<uint8_t> bytes;
  {
    orvo::FileStream in(p_args[1].c_str(), orvo::FILE_MODE_READ);
    // The size is asked for only when the file is open; otherwise the buffer stays empty and the
    // next test reports the failure.
    bytes.resize(in.isOpen() ? size_t(in.size()) : 0);
    if (!in.isOpen() || in.read(bytes.data(), in.size()) != in.size())
      return fail("anim scene: cannot read '" + p_args[1] + "'");
  }
  // cJSON_Parse reads up to a terminating zero, which the file's bytes do not supply.
  bytes.push_back(0);
  JsonDocument document;
  document.root = cJSON_Parse(reinterpret_cast<const char*>(bytes.data()));
  if (!cJSON_IsObject(document.root)) return fail("anim scene: '" + p_args[1] + "' is not a JSON object");
  // Mesh objects keep their vertex buffers on the device.
  bool needsDevice = false;
  const cJSON* object = nullptr;
  // Looks ahead through the objects because the mesh buffers are created while SceneRun is being
  // constructed, by which time the device has to be open.
  cJSON_ArrayForEach(object, cJSON_GetObjectItem(document.root, "objects")) {
    const cJSON* type = cJSON_GetObjectItem(object, "type");
    needsDevice = needsDevice || (cJSON_IsString(type) && std::string(type->valuestring) == "MSHO");
  }
  std::unique_ptr<GpuSession> gpu;
  if (needsDevice) {
    gpu = std::make_unique<GpuSession>(p_args);
    if (!gpu->isOpen()) return fail("anim scene: no usable Vulkan device");
  }
  int result = 0;
  try {
    // Lives inside the try block so that the scene and its buffers are destroyed before the GPU
    // session is closed below, on the error path as well.
    SceneRun run(document.root);
    size_t at = 2;
    while (at < p_args.size()) {
      // "--op" is skipped wherever an operation name is expected, so one "--op" may be followed by
      // several operations.
      if (p_args[at] == "--op") {
        ++at;
        continue;
      }
      run.run(p_args, at);
      // Pushes out the finished operation's output before the next one starts and possibly fails.
      std::fflush(stdout);
    }
  } catch (const SceneError& error) {
    result = fail("anim scene: " + error.message);
  }
  // A session that does not close properly fails the command even when every operation succeeded.
  if (gpu && !gpu->close()) result = 1;
  return result;
}

}  // namespace kvtool
