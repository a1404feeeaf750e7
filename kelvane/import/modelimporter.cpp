// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The front end of ModelImporter: the reader by extension, the per-format preferences and
// loadFile. The readers are in modelimporter_<format>.cpp.
#include "import/modelimporter.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/preferences.h"
#include "core/text.h"
#include "import/importedobjects.h"
#include "import/usd/modelloaderusd.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// The model loader's extension test: the text after the path's last '.' matches a type when,
// ignoring ASCII case, it is a leading part of the type's main or alternate extension (so
// ".usd" is taken as "usda"); an empty extension matches every type, a path without '.' none.
bool modelPathHasType(const char* p_path, uint8_t p_row) {
  const char* dot = std::strrchr(p_path, '.');
  if (!dot) return false;
  std::string extension = dot + 1;
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  const FileType& type = getFileType(p_row);
  for (const char* candidate : {type.mainExtension, type.alternateExtension}) {
    if (*candidate && std::strncmp(candidate, extension.c_str(), extension.size()) == 0 &&
        extension.size() <= std::strlen(candidate)) {
      return true;
    }
  }
  return false;
}

struct FormatGroup {
  ModelReader reader;
  bool Preferences::*preference;  // the import-with-materials preference
  uint8_t rows[4];
  uint8_t rowCount;
};

// The order in which loadFile and importWithMaterials test the extensions.
const FormatGroup s_groups[] = {
    {ModelReader::Mesh, &Preferences::import8mlWithMaterials, {FILE_TYPE_MESH}, 1},
    {ModelReader::Obj, &Preferences::importObjWithMaterials, {FILE_TYPE_OBJ}, 1},
    {ModelReader::Ply, &Preferences::importPlyWithMaterials, {FILE_TYPE_PLY}, 1},
    {ModelReader::Abc, &Preferences::importAbcWithMaterials, {FILE_TYPE_ABC}, 1},
    {ModelReader::Fbx, &Preferences::importFbxWithMaterials, {FILE_TYPE_FBX}, 1},
    {ModelReader::Stl, &Preferences::importStlWithMaterials, {FILE_TYPE_STL}, 1},
    {ModelReader::Usd, &Preferences::importUsdWithMaterials, {FILE_TYPE_USDA, FILE_TYPE_USDC}, 2},
};

// Formats that other tools read through the FBX route, which our FBX reader, reading FBX only,
// does not: they are named so that the user is told why, not "cannot determine file type".
const struct {
  uint8_t row;
  const char* message;
} s_unreadable[] = {
    {FILE_TYPE_DAE, "COLLADA files (.dae) cannot be imported"},
    {FILE_TYPE_DXF, "DXF files (.dxf) cannot be imported"},
    {FILE_TYPE_3DS, "3DS files (.3ds) cannot be imported"},
};

const FormatGroup* findGroup(const char* p_path) {
  if (!p_path) return nullptr;
  for (const FormatGroup& group : s_groups) {
    for (uint8_t i = 0; i < group.rowCount; ++i) {
      if (modelPathHasType(p_path, group.rows[i])) return &group;
    }
  }
  return nullptr;
}

}  // namespace

ModelReader ModelImporter::readerForPath(const char* p_path) {
  const FormatGroup* group = findGroup(p_path);
  return group ? group->reader : ModelReader::None;
}

const char* ModelImporter::readerName(ModelReader p_reader) {
  switch (p_reader) {
    case ModelReader::Mesh: return "mesh";
    case ModelReader::Obj: return "obj";
    case ModelReader::Ply: return "ply";
    case ModelReader::Abc: return "abc";
    case ModelReader::Fbx: return "fbx";
    case ModelReader::Stl: return "stl";
    case ModelReader::Usd: return "usd";
    case ModelReader::None: break;
  }
  return "none";
}

const char* ModelImporter::unreadableFormatMessage(const char* p_path) {
  if (!p_path || findGroup(p_path)) return nullptr;
  for (const auto& format : s_unreadable) {
    if (modelPathHasType(p_path, format.row)) return format.message;
  }
  return nullptr;
}

bool ModelImporter::importWithMaterials(const char* p_path) {
  const FormatGroup* group = findGroup(p_path);
  if (!group) return false;
  return preferences().*group->preference;
}

namespace {

// Names of objects in a file are text of its writer's making: bytes that are no UTF-8 become
// U+FFFD, so that every name can be shown, searched and handed to scripts.
void repairObjectNames(SceneObject& r_top) {
  std::vector<SceneObject*> stack{&r_top};
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    const std::string repaired = wellFormedUtf8(object->name);
    if (repaired != object->name) object->name = repaired;
    for (const SmartReference<SceneObject>& child : object->getChildren())
      if (child) stack.push_back(child.get());
  }
}

}  // namespace

SmartReference<SceneObject> ModelImporter::loadFile(const char* p_path, ModelLoadOptions& p_options) {
  SmartReference<SceneObject> result;
  const SmartReference<SceneObject> target = p_options.target;
  const uint32_t targetChildren = target ? target->getChildCount() : 0;
  try {
    result = loadFileAsWritten(p_path, p_options);
  } catch (const std::bad_alloc&) {
    // A model larger than the memory left (a mesh's arrays are made whole before they fill):
    // the import fails with an error and what it had made goes, the target keeping only the
    // children it had.
    while (target && target->getChildCount() > targetChildren)
      target->removeChild(target->getChild(target->getChildCount() - 1).get());
    logError("cannot import %s: not enough memory", p_path);
    return nullptr;
  }
  if (result) repairObjectNames(*result);
  return result;
}

SmartReference<SceneObject> ModelImporter::loadFileAsWritten(const char* p_path, ModelLoadOptions& p_options) {
  if (!p_path) return nullptr;
  if (const char* unreadable = unreadableFormatMessage(p_path)) {
    logError("%s", unreadable);
    return nullptr;
  }
  FileStream stream;
  if (!stream.open(p_path, FILE_MODE_READ)) {
    if (stream.lastError() == kFileNotRegularError)
      logError("%s is not a regular file", p_path);
    else
      logError("cannot open model file %s", p_path);
    return nullptr;
  }
  logDebug("opening model %s", p_path);
  const bool meshes = p_options.importMeshes;
  switch (readerForPath(p_path)) {
    case ModelReader::Mesh: return meshes ? readStreamMESH(stream, p_path, p_options) : nullptr;
    case ModelReader::Obj: return meshes ? readStreamOBJ(stream, p_path, p_options) : nullptr;
    case ModelReader::Ply: return meshes ? readStreamPLY(stream, p_path, p_options) : nullptr;
    case ModelReader::Stl: return meshes ? readStreamSTL(stream, p_path, p_options) : nullptr;
    case ModelReader::Abc:
      if (!meshes) return nullptr;
      stream.close();
      return readStreamABC(p_path, p_options);
    case ModelReader::Fbx: return readStreamFBX(p_path, p_options);
    case ModelReader::Usd: {
      // The stage import attaches to a target; without one it gets the import group.
      stream.close();
      ModelLoadOptions options = p_options;
      options.target = makeImportGroup(p_path, p_options);
      return importUSDStage(p_path, &options);
    }
    case ModelReader::None: break;
  }
  logError("cannot determine file type of model %s", p_path);
  return nullptr;
}

}  // namespace orvo
