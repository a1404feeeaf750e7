// kvtool vp panel SCENE OP...: what the Transform property panel's callbacks do to a scene (a
// ".qxscene" file or a `scene run` script), without a window. Ops, one line of output each
// after it (then the state below):
//   pivot:OBJ:X:Y:Z       the Pivot boxes set to (X, Y, Z), then the pivot callback
//   move:OBJ:X:Y:Z        the Position boxes set, then the transform-field callback
//   camtarget:OBJ:0|1     the Camera Target box set, then its callback
// After each op: "world OBJ=M0,...,M15" ("%.9g") for every placeable object in tree order,
// then "target CAMERA=NAME|-" for every camera.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvtool.h"
#include "kvtool_input.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/transformpanelcallbacks.h"

namespace kvtool {

namespace {

std::vector<std::string> splitColons(const std::string& p_text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t colon = p_text.find(':', start);
    parts.push_back(p_text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

bool parseFloat(const std::string& p_text, float& r_value) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  r_value = std::strtof(p_text.c_str(), &end);
  return end && *end == 0;
}

void printState(orvo::Scene& r_scene) {
  std::vector<orvo::SceneObject*> placed, cameras;
  r_scene.visitSceneObjects([&](orvo::SceneObject& r_object) {
    if (r_object.flags & orvo::SOF_TRANSFORMABLE) placed.push_back(&r_object);
    if (r_object.getTypeCode() == orvo::fourCC("CAMO")) cameras.push_back(&r_object);
  });
  for (orvo::SceneObject* object : placed) {
    const orvo::matrix world = object->getWorldTransform();
    std::string line = "world " + object->name + "=";
    char number[32];
    for (int i = 0; i < 16; ++i) {
      std::snprintf(number, sizeof(number), "%s%.9g", i ? "," : "", world.m[i]);
      line += number;
    }
    std::printf("%s\n", line.c_str());
  }
  for (orvo::SceneObject* object : cameras) {
    auto* camera = static_cast<orvo::CameraSceneObject*>(object);
    orvo::SmartReference<orvo::SceneObject> target = camera->getLookAtTarget();
    std::printf("target %s=%s\n", camera->name.c_str(), target ? target->name.c_str() : "-");
  }
}

}  // namespace

int runVpPanel(const Args& p_args) {
  if (p_args.size() < 3) return fail("vp panel: expected SCENE OP... (pivot:OBJ:X:Y:Z move:OBJ:X:Y:Z camtarget:OBJ:0|1)");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(p_args[1], {});
    if (!scene) return fail("vp panel: cannot load the scene '" + printable(p_args[1]) + "'");
    for (size_t i = 2; i < p_args.size() && result == 0; ++i) {
      const std::vector<std::string> parts = splitColons(p_args[i]);
      const std::string& op = parts[0];
      orvo::SceneObject* object = parts.size() > 1 ? scene->findObjectByPath(parts[1]) : nullptr;
      if (!object && parts.size() > 1) object = scene->findObjectByName(parts[1]);
      float xyz[3] = {0, 0, 0};
      const bool threeNumbers = parts.size() == 5 && parseFloat(parts[2], xyz[0]) && parseFloat(parts[3], xyz[1]) &&
                                parseFloat(parts[4], xyz[2]);
      if ((op == "pivot" || op == "move") && threeNumbers && object) {
        float* fields = op == "pivot" ? object->transform.pivot : object->transform.translation;
        for (int k = 0; k < 3; ++k) fields[k] = xyz[k];
        if (op == "pivot")
          orvo::onPivotEdited(object);
        else
          orvo::onTransformFieldEdited(object);
      } else if (op == "camtarget" && parts.size() == 3 && object && (parts[2] == "0" || parts[2] == "1")) {
        object->setCameraTarget = parts[2] == "1";
        orvo::onCameraTargetToggled(object);
      } else {
        result = fail("vp panel: bad op " + printable(p_args[i]) + (parts.size() > 1 && !object ? " (no such object)" : ""));
        break;
      }
      printState(*scene);
    }
  }
  if (!session.close()) return 1;
  return result;
}

}  // namespace kvtool
