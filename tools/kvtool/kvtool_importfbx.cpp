// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool import fbx: what our FBX reader makes of a file, before any scene object exists.
//   import fbx FILE nodes    node I PARENT TYPE visible=0|1 NAME   per node record (the root
//                            first; TYPE mesh, camera, light, skeleton, null or other)
//                            axis NAME                              the file's axis system
//                            nodes=N factor=F stacks=K              last: records, file unit in
//                            metres, animation stacks
//   import fbx FILE pivots   pivot I NAME mismatch=0|1 m=M0,…,M15   per node record: the global
//                            matrix at time 0 by the pivot formula, file axes and units, in
//                            stored order (M12..M14 the translation); mismatch 1 when it
//                            differs from the plain parent × local product by more than 0.001
//                            (summed over the 16 elements)
//   import fbx FILE clips-from OTHER
//                            loads FILE below a new external model with its animation, adds
//                            the clips of OTHER matched to its nodes by name and kind, and
//                            prints "anim" per clip as import load --anim does, then
//                            clips=N current=I (I the clip now current); exits 1 when OTHER
//                            adds no clip
// A file that cannot be read exits 1 with the reader's error.
#include <cmath>
#include <cstdio>
#include <string>

#include "anim/animationset.h"
#include "core/log.h"
#include "import/fbx/fbxreader.h"
#include "import/importedobjects.h"
#include "import/modelimporter.h"
#include "import/modelloadoptions.h"
#include "scene/externalsceneobject.h"
#include "scene/scene.h"
#include "kvtool.h"
#include "kvtool_input.h"

namespace kvtool {

namespace {

const char* typeName(orvo::FBXScene::NodeType p_type) {
  switch (p_type) {
    case orvo::FBXScene::NodeType::Mesh: return "mesh";
    case orvo::FBXScene::NodeType::Camera: return "camera";
    case orvo::FBXScene::NodeType::Light: return "light";
    case orvo::FBXScene::NodeType::Skeleton: return "skeleton";
    case orvo::FBXScene::NodeType::Null: return "null";
    default: return "other";
  }
}

// The plain product of the parent's global and the node's local matrix, the local matrix built
// by the same pivot chain; inherit type 2 drops the parent's local scaling.
orvo::AffineMatrixD plainGlobal(const orvo::FBXReader& p_reader, uint32_t p_index) {
  orvo::NodePivotTransform inputs = p_reader.transformInputs(p_index);
  const orvo::AffineMatrixD parent = inputs.parentGlobal;
  inputs.parentGlobal = orvo::AffineMatrixD();
  inputs.inheritType = 0;
  const orvo::AffineMatrixD local = orvo::computeNodeGlobalTransform(inputs);
  orvo::AffineMatrixD above = parent;
  if (p_reader.transformInputs(p_index).inheritType == 2)
    above = orvo::multiplyMatrixDouble(parent, orvo::AffineMatrixD::scaling(inputs.parentScale).inverse());
  return orvo::multiplyMatrixDouble(above, local);
}

}  // namespace

void printClips(orvo::AnimationSet& p_set);

namespace {

int runClipsFrom(const std::string& p_path, const std::string& p_other) {
  std::string inputError;
  if (!checkInputFile(p_path, inputError)) return fail("import fbx: " + inputError);
  orvo::SmartReference<orvo::Scene> scene(new orvo::Scene(false));
  orvo::SmartReference<orvo::ExternalSceneObject> model(new orvo::ExternalSceneObject(scene.get()));
  model->name = orvo::modelBaseName(p_path.c_str());
  orvo::ModelLoadOptions options;
  options.scene = scene.get();
  options.target = model;
  options.importAnimation = true;
  {
    HeldLogErrors held;
    if (!orvo::ModelImporter::loadFile(p_path.c_str(), options) || !model->getAnimationSet().hasImportedAnimations()) {
      const std::string reason = held.releaseAsReason();
      return fail("import fbx: " + p_path + " brings no animation" + (reason.empty() ? "" : ": " + reason));
    }
  }
  scene->root->addChild(model, false);
  orvo::AnimationSet& set = model->getAnimationSet();
  options.target = nullptr;
  const bool added = set.importAnimationsFromFile(p_other, [&](const std::string& p_file, orvo::ImportedAnimationSet& r_set) {
    return orvo::FBXReader::loadAnimationFile(p_file.c_str(), options, r_set);
  });
  printClips(set);
  std::printf("clips=%u current=%d\n", set.importedSet.animationCount(), int(set.currentAnimation));
  return added ? 0 : fail("import fbx: " + p_other + " adds no clip");
}

}  // namespace

int runImportFbx(const Args& p_args) {
  if (p_args.size() < 3) return fail("import fbx needs FILE and a verb: nodes, pivots, clips-from OTHER");
  const std::string& path = p_args[1];
  const std::string& verb = p_args[2];
  if (verb == "clips-from") {
    if (p_args.size() != 4) return fail("import fbx FILE clips-from needs OTHER");
    return runClipsFrom(path, p_args[3]);
  }
  if (verb != "nodes" && verb != "pivots") return fail("unknown import fbx verb '" + verb + "'");
  std::string inputError;
  if (!checkInputFile(path, inputError)) return fail("import fbx: " + inputError);
  orvo::FBXReader reader;
  {
    HeldLogErrors held;
    if (!reader.importFile(path.c_str())) {
      const std::string reason = held.releaseAsReason();
      return fail("could not read " + path + (reason.empty() ? "" : ": " + reason));
    }
  }
  reader.collectNodes();
  const orvo::FBXScene& scene = reader.scene();
  if (verb == "nodes") {
    for (uint32_t i = 0; i < reader.nodeCount(); ++i) {
      std::printf("node %u %u %s visible=%d %s\n", i, reader.getNodeRecord(i)->parentIndex, typeName(reader.nodeType(i)),
                  reader.isNodeVisible(i) ? 1 : 0, reader.nodeName(i).c_str());
    }
    std::printf("axis %s\n", scene.axes().name());
    orvo::ModelLoadOptions options;
    options.useFileUnits = true;
    options.sceneUnits = 2;
    std::printf("nodes=%u factor=%g stacks=%zu\n", reader.nodeCount(), double(reader.computeImportScale(options)),
                reader.animationStackCount());
    return 0;
  }
  for (uint32_t i = 0; i < reader.nodeCount(); ++i) {
    const orvo::AffineMatrixD global = reader.globalTransform(i);
    double difference = 0.0;
    if (i > 0) {
      const orvo::AffineMatrixD plain = plainGlobal(reader, i);
      for (int k = 0; k < 16; ++k) difference += std::fabs(plain.m[k] - global.m[k]);
    }
    std::string values;
    char number[40];
    for (int k = 0; k < 16; ++k) {
      std::snprintf(number, sizeof(number), "%s%.10g", k ? "," : "", global.m[k]);
      values += number;
    }
    std::printf("pivot %u %s mismatch=%d m=%s\n", i, reader.nodeName(i).c_str(), difference > 0.001 ? 1 : 0,
                values.c_str());
  }
  return 0;
}

}  // namespace kvtool
