// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool import: model files through the model loader.
//   import load FILE [--units IMPORT,SCENE] [--scale S] [--use-file-units] [--ignore-units]
//        [--no-meshes] [--no-lights] [--no-cameras] [--no-animation] [--materials]
//        [--full-scene] [--show-hidden] [--tangents M] [--external] [--anim] [--clip I]
//        [--at SECONDS] [--obj OUT.obj] [--gpu]
//     loads FILE into a new scene and prints the tree it made:
//       object DEPTH CODE HIDDEN NAME                    the group (depth 0) and, in pre-order,
//                                                        every descendant
//       mesh NAME v=V t=T w=W uv=K n=0|1 c=0|1 pg=G bytes=B   after a mesh object's line
//       sub NAME t=FIRST,COUNT w=FIRST,COUNT material=MAT    after a sub-mesh's line
//                                                        (triangles and edges)
//       imported objects=N meshes=M triangles=T           last
//       anim I name=NAME frames=F fps=R objects=O deformers=D   with --anim, after it: one line
//                                                        per imported animation
//     --materials imports the format's materials whatever its preference says (with --gpu on the
//     machine's device, so that their textures load: otherwise texture fields read "nil"); --external
//     makes the target a new external-model object (--anim does too, and lists the clips it
//     received); --clip makes imported clip I the model's current one; --at poses the subtree
//     at that time (it needs --anim or --external);
//     --obj writes every mesh in world space. The log goes to standard error. A failed load
//     (also one that made nothing and logged why, such as a USD stage whose meshes all sit
//     under a Scope: "nothing imported from FILE...") exits 1 with one line naming the file.
//   import formats PATH...   PATH reader=mesh|obj|ply|abc|fbx|stl|usd|none materials=0|1
//   import fbx FILE nodes|pivots   our FBX reader's node records (kvtool_importfbx.cpp)
//   import abc FILE nodes|xform|requests   our Alembic reader's nodes, transforms and reader
//                                  table (kvtool_importabc.cpp)
//   import usd FILE prims|inputs SHADER   our USD layer's composed stage (kvtool_importusd.cpp);
//     import load of a USD file adds per light, camera and sky a line after the object's line;
//     with --materials a USD or FBX load adds after the imported line one line per field of each
//     material it made: matfield MATERIAL SUBROUTINE FIELD VALUE
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "import/importedobjects.h"
#include "import/modelimporter.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "material/materialresource.h"
#include "core/preferences.h"
#include "mesh/tangentgenerator.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "scene/submeshsceneobject.h"

namespace kvtool {

void printUsdObjectLines(orvo::SceneObject& p_object);
void printUsdMaterialFields(orvo::SceneObject& p_group);

namespace {

using orvo::SceneObject;
using orvo::SmartReference;

struct Counts {
  uint64_t objects = 0, meshes = 0, triangles = 0;
};

uint32_t textureSets(const orvo::Mesh& p_mesh) {
  uint32_t sets = 0;
  for (uint32_t slot = orvo::MESH_ATTR_TEXCOORD0; slot < orvo::kMeshAttributeSlots; ++slot) {
    sets += p_mesh.components(slot) > 0 ? 1 : 0;
  }
  return sets;
}

// USD files: the light, camera and sky lines (kvtool_importusd.cpp).
bool s_usdLines = false;

void printTree(SceneObject& p_object, uint32_t p_depth, Counts& r_counts) {
  std::printf("object %u %s %d %s\n", p_depth, orvo::fourCCText(p_object.getTypeCode()).c_str(),
              p_object.isEffectivelyHidden() ? 1 : 0, p_object.name.c_str());
  if (s_usdLines) printUsdObjectLines(p_object);
  if (p_depth > 0) ++r_counts.objects;
  if (p_object.getTypeCode() == orvo::fourCC("MSHO")) {
    auto& meshObject = static_cast<orvo::MeshSceneObject&>(p_object);
    ++r_counts.meshes;
    if (const orvo::Mesh* mesh = meshObject.mesh.get()) {
      r_counts.triangles += mesh->numTriangles();
      std::printf("mesh %s v=%u t=%u w=%u uv=%u n=%d c=%d pg=%zu bytes=%llu\n", p_object.name.c_str(),
                  mesh->numVertices(), mesh->numTriangles(), mesh->numWireframeIndices() / 2, textureSets(*mesh),
                  mesh->components(orvo::MESH_ATTR_NORMAL) > 0 ? 1 : 0,
                  mesh->components(orvo::MESH_ATTR_COLOR) > 0 ? 1 : 0, mesh->polyGroups.size(),
                  static_cast<unsigned long long>(mesh->memorySize()));
    }
  } else if (p_object.getTypeCode() == orvo::fourCC("SMHO")) {
    auto& sub = static_cast<orvo::SubMeshSceneObject&>(p_object);
    const orvo::SubMeshRange& range = sub.savedRange;
    SmartReference<orvo::MaterialResource> material = sub.getMaterial();
    const char* materialName = material && material->name() ? material->name() : "none";
    std::printf("sub %s t=%u,%u w=%u,%u material=%s\n", p_object.name.c_str(), range.indexStart / 3,
                range.indexCount / 3, range.lineStart / 2, range.lineCount / 2, materialName);
  }
  for (const SmartReference<SceneObject>& child : p_object.getChildren()) printTree(*child, p_depth + 1, r_counts);
}

void poseSubtree(SceneObject& r_object, float p_seconds) {
  orvo::applyAtTime(r_object, p_seconds, true);
  for (const SmartReference<SceneObject>& child : r_object.getChildren()) poseSubtree(*child, p_seconds);
}

// Every mesh of the subtree in world space: "o" per mesh, "usemtl" per sub-mesh, triangles.
void writeObj(SceneObject& p_object, std::string& r_text, uint64_t& r_base) {
  char line[256];
  if (p_object.getTypeCode() == orvo::fourCC("MSHO")) {
    auto& meshObject = static_cast<orvo::MeshSceneObject&>(p_object);
    const orvo::Mesh* mesh = meshObject.mesh.get();
    const float* positions = mesh ? mesh->attribute(orvo::MESH_ATTR_POSITION) : nullptr;
    if (positions) {
      const orvo::matrix world = p_object.getWorldTransform();
      const float* m = world.m;
      const float* normals = mesh->components(orvo::MESH_ATTR_NORMAL) >= 3 ? mesh->attribute(orvo::MESH_ATTR_NORMAL) : nullptr;
      const float* uvs = mesh->components(orvo::MESH_ATTR_TEXCOORD0) >= 2 ? mesh->attribute(orvo::MESH_ATTR_TEXCOORD0) : nullptr;
      const uint32_t uvStride = mesh->components(orvo::MESH_ATTR_TEXCOORD0);
      // Normals go through the inverse transpose of the matrix's 3x3 part (here its cofactors,
      // turned with the determinant's sign), so they stay at right angles to the surface under a
      // scale that differs between axes, and written of unit length.
      const auto a = [m](int p_row, int p_column) { return m[4 * p_column + p_row]; };
      float cofactor[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
          cofactor[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
      const float determinant = a(0, 0) * cofactor[0][0] + a(0, 1) * cofactor[0][1] + a(0, 2) * cofactor[0][2];
      const float side = determinant < 0.0f ? -1.0f : 1.0f;
      r_text += "o " + p_object.name + "\n";
      for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
        const float* p = positions + 3 * v;
        float w[3];
        for (int c = 0; c < 3; ++c) w[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        std::snprintf(line, sizeof(line), "v %.9g %.9g %.9g\n", w[0], w[1], w[2]);
        r_text += line;
        if (normals) {
          const float* n = normals + 3 * v;
          float d[3];
          for (int c = 0; c < 3; ++c) d[c] = side * (cofactor[c][0] * n[0] + cofactor[c][1] * n[1] + cofactor[c][2] * n[2]);
          const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          if (length > 0.0f)
            for (float& x : d) x /= length;
          std::snprintf(line, sizeof(line), "vn %.9g %.9g %.9g\n", d[0], d[1], d[2]);
          r_text += line;
        }
        if (uvs) {
          std::snprintf(line, sizeof(line), "vt %.9g %.9g\n", uvs[uvStride * v], uvs[uvStride * v + 1]);
          r_text += line;
        }
      }
      for (const SmartReference<SceneObject>& child : p_object.getChildren()) {
        if (child->getTypeCode() != orvo::fourCC("SMHO")) continue;
        const orvo::SubMeshRange& range = static_cast<orvo::SubMeshSceneObject&>(*child).savedRange;
        r_text += "usemtl " + child->name + "\n";
        for (uint32_t i = range.indexStart; i + 2 < range.indexStart + range.indexCount && i + 2 < mesh->numIndices();
             i += 3) {
          const uint32_t* t = mesh->indices() + i;
          std::string face = "f";
          for (int c = 0; c < 3; ++c) {
            const unsigned long long k = r_base + t[c] + 1;
            if (normals && uvs) std::snprintf(line, sizeof(line), " %llu/%llu/%llu", k, k, k);
            else if (normals) std::snprintf(line, sizeof(line), " %llu//%llu", k, k);
            else if (uvs) std::snprintf(line, sizeof(line), " %llu/%llu", k, k);
            else std::snprintf(line, sizeof(line), " %llu", k);
            face += line;
          }
          r_text += face + "\n";
        }
      }
      r_base += mesh->numVertices();
    }
  }
  for (const SmartReference<SceneObject>& child : p_object.getChildren()) writeObj(*child, r_text, r_base);
}

}  // namespace

void printClips(orvo::AnimationSet& p_set) {
  const orvo::ImportedAnimationSet& imported = p_set.importedSet;
  for (uint32_t a = 0; a < imported.animationCount(); ++a) {
    const orvo::ImportedAnimation* clip = imported.getAnimation(a);
    const orvo::ImportedObjectAnimation* first = clip->getObjectCount() ? clip->getObjectAnimation(0) : nullptr;
    std::printf("anim %u name=%s frames=%u fps=%g objects=%u deformers=%u\n", a, clip->name.c_str(),
                first ? first->frameCount : 0u, double(clip->fps), clip->getObjectCount(), imported.deformerCount());
  }
}

namespace {

// "Class::method - text" or "Class::method text": a developer's line of the log.
bool namesFunction(const std::string& p_line) {
  const size_t colons = p_line.find("::");
  if (colons == std::string::npos || colons == 0) return false;
  for (size_t i = 0; i < colons; ++i) {
    const char c = p_line[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

bool hasFlag(const Args& p_args, const char* p_flag) {
  for (const std::string& arg : p_args) {
    if (arg == p_flag) return true;
  }
  return false;
}

int loadAndPrint(const Args& p_args) {
  if (p_args.size() < 2) return fail("import load needs a FILE");
  const std::string& path = p_args[1];
  std::string inputError;
  if (!checkInputFile(path, inputError)) return fail("import load: " + inputError);
  static const char* const s_flags[] = {"--use-file-units", "--ignore-units", "--no-meshes",   "--no-lights",
                                        "--no-cameras",     "--no-animation", "--materials",   "--full-scene",
                                        "--show-hidden",    "--external",    "--anim",          "--gpu",
                                        "--validate"};
  static const char* const s_valued[] = {"--units", "--scale", "--tangents", "--at", "--clip", "--obj"};
  for (size_t i = 2; i < p_args.size(); ++i) {
    bool known = false;
    for (const char* flag : s_flags) known |= p_args[i] == flag;
    for (const char* valued : s_valued) {
      if (p_args[i] == valued) {
        known = true;
        ++i;
      }
    }
    if (!known) return fail("import load: unknown option '" + p_args[i] + "'");
  }
  SmartReference<orvo::Scene> scene(new orvo::Scene(false));
  orvo::ModelLoadOptions options;
  options.scene = scene.get();
  std::string value;
  // The animation is kept only in an external model; without one there is nothing to pose.
  if (option(p_args, "--at", value) && !hasFlag(p_args, "--anim") && !hasFlag(p_args, "--external"))
    return fail("import load: --at needs --anim");
  if (option(p_args, "--units", value)) {
    long long importUnits = 0, sceneUnits = 0;
    const size_t comma = value.find(',');
    if (comma == std::string::npos || !parseInt(value.substr(0, comma), importUnits) ||
        !parseInt(value.substr(comma + 1), sceneUnits)) {
      return fail("--units takes IMPORT,SCENE unit indices");
    }
    options.importUnits = int32_t(importUnits);
    options.sceneUnits = int32_t(sceneUnits);
  }
  if (option(p_args, "--scale", value)) {
    double scale = 1.0;
    if (!parseDouble(value, scale)) return fail("--scale takes a number");
    options.scale = float(scale);
  }
  options.tangentMethod = orvo::preferences().defaultTangentMethod % 4;
  if (option(p_args, "--tangents", value)) {
    long long method = 0;
    if (parseInt(value, method)) options.tangentMethod = int32_t(method);
    else if (orvo::parseTangentMethod(value.c_str()) < 4) options.tangentMethod = orvo::parseTangentMethod(value.c_str());
    else return fail("--tangents takes 0 to 3 or a method name");
  }
  options.useFileUnits = hasFlag(p_args, "--use-file-units");
  options.ignoreUnits = hasFlag(p_args, "--ignore-units");
  options.importMeshes = !hasFlag(p_args, "--no-meshes");
  options.importLights = !hasFlag(p_args, "--no-lights");
  options.importCameras = !hasFlag(p_args, "--no-cameras");
  options.importAnimation = !hasFlag(p_args, "--no-animation");
  options.importMaterials = hasFlag(p_args, "--materials") || orvo::ModelImporter::importWithMaterials(path.c_str());
  options.fullScene = hasFlag(p_args, "--full-scene");
  options.showHiddenObjects = hasFlag(p_args, "--show-hidden");
  if (hasFlag(p_args, "--external") || hasFlag(p_args, "--anim")) {
    SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
    external->name = orvo::modelBaseName(path.c_str());
    options.target = external;
  }
  SmartReference<SceneObject> group;
  {
    // The importer's logged error is part of the one message printed when the import fails.
    HeldLogErrors held;
    group = orvo::ModelImporter::loadFile(path.c_str(), options);
    // A reader that gives its group back empty and says why failed as well (FBX, a file
    // without faces); one that says nothing read a file that holds nothing.
    std::vector<std::string> said;
    if (group && group->getChildren().empty()) said = held.release();
    if (!group || !said.empty()) {
      // Every error the reader logged, so that the first cause is in the one line; the lines
      // that name the reader's functions ("Class::method - ...") are for the log, not the user.
      if (!group) said = held.release();
      std::string reason = joinedReason(said, namesFunction);
      if (reason.empty()) reason = "the file could not be read";
      return fail("could not import " + path + ": " + reason);
    }
  }
  scene->root->addChild(group, false);
  if (option(p_args, "--clip", value)) {
    long long clip = 0;
    orvo::ExternalSceneObject* model = orvo::findExternalSceneObject(*group);
    if (!model) return fail("--clip needs --anim");
    if (!parseInt(value, clip) || clip < 0 || clip >= model->getAnimationSet().importedSet.animationCount())
      return fail("--clip takes a clip index below " + std::to_string(model->getAnimationSet().importedSet.animationCount()));
    model->getAnimationSet().setCurrentAnimation(int32_t(clip));
  }
  if (option(p_args, "--at", value)) {
    double seconds = 0.0;
    if (!parseDouble(value, seconds)) return fail("--at takes seconds");
    poseSubtree(*group, float(seconds));
  }
  Counts counts;
  const bool usd = orvo::ModelImporter::readerForPath(path.c_str()) == orvo::ModelReader::Usd;
  s_usdLines = usd;
  printTree(*group, 0, counts);
  std::printf("imported objects=%llu meshes=%llu triangles=%llu\n", static_cast<unsigned long long>(counts.objects),
              static_cast<unsigned long long>(counts.meshes), static_cast<unsigned long long>(counts.triangles));
  const bool fbx = orvo::ModelImporter::readerForPath(path.c_str()) == orvo::ModelReader::Fbx;
  if ((usd || fbx) && hasFlag(p_args, "--materials")) printUsdMaterialFields(*group);
  if (hasFlag(p_args, "--anim")) {
    if (orvo::ExternalSceneObject* model = orvo::findExternalSceneObject(*group)) printClips(model->getAnimationSet());
  }
  if (option(p_args, "--obj", value)) {
    std::string text;
    uint64_t base = 0;
    writeObj(*group, text, base);
    if (!writeOutput(value, text.data(), text.size())) return fail("cannot write " + value);
  }
  return 0;
}

int runFormats(const Args& p_args) {
  if (p_args.size() < 2) return fail("import formats needs a PATH");
  for (size_t i = 1; i < p_args.size(); ++i) {
    const char* path = p_args[i].c_str();
    const orvo::ModelReader reader = orvo::ModelImporter::readerForPath(path);
    if (reader == orvo::ModelReader::None) {
      if (const char* unreadable = orvo::ModelImporter::unreadableFormatMessage(path))
        orvo::logError("%s: %s", path, unreadable);
      else
        orvo::logError("cannot determine file type of model %s", path);
    }
    std::printf("%s reader=%s materials=%d\n", path, orvo::ModelImporter::readerName(reader),
                orvo::ModelImporter::importWithMaterials(path) ? 1 : 0);
  }
  return 0;
}

}  // namespace

int runImportFbx(const Args& p_args);
int runImportAbc(const Args& p_args);
int runImportUsd(const Args& p_args);

namespace {

// With --gpu the load runs on the machine's device, so that the textures the file names load
// and show in the matfield lines; without, texture fields read "nil".
int runLoad(const Args& p_args) {
  if (!hasFlag(p_args, "--gpu")) return loadAndPrint(p_args);
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  const int code = loadAndPrint(p_args);
  std::fflush(stdout);
  return gpu.close() ? code : 1;
}

int runImport(const Args& p_args) {
  kvtool::logToStandardError();
  if (p_args.empty()) return fail("import needs a verb: load, formats, fbx, abc, usd");
  if (p_args[0] == "fbx") return runImportFbx(p_args);
  if (p_args[0] == "abc") return runImportAbc(p_args);
  if (p_args[0] == "usd") return runImportUsd(p_args);
  if (p_args[0] == "load") return runLoad(p_args);
  if (p_args[0] == "formats") return runFormats(p_args);
  return fail("unknown import verb '" + p_args[0] + "'");
}

}  // namespace

KVTOOL_AREA("import",
            "import load FILE [--units IMPORT,SCENE] [--scale S] [--use-file-units] [--ignore-units] [--no-meshes]\n"
            "       [--no-lights] [--no-cameras] [--no-animation] [--materials] [--full-scene] [--show-hidden]\n"
            "       [--tangents M] [--external] [--clip I] [--at SECONDS] [--obj OUT.obj] [--gpu]\n"
            "import formats PATH...\n"
            "import fbx FILE nodes|pivots\n"
            "import abc FILE nodes|xform NODE T[,T...]|requests R[,R...]\n"
            "import usd FILE prims|inputs SHADER",
            runImport);

}  // namespace kvtool
