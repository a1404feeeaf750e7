// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter: the one way a model file on disk becomes scene objects.
//
// It extends ModelLoader (mesh/modelloader.h, how a mesh is stored in serializer streams) with
// the import side: loadFile opens the file, picks the reader by extension and returns the
// group that holds what was read; importWithMaterials answers the per-format preference.
//
//   loadFile(path, options)
//     1. dae, dxf, 3ds: refused, "COLLADA files (.dae) cannot be imported" (and so on)
//     2. open the file (read mode)          "cannot open model file %s"
//     3. "opening model %s"
//     4. the first matching extension, in this order:
//        mesh, obj, ply  -> readStreamMESH / OBJ / PLY   (only with importMeshes)
//        abc             -> Alembic reader               (only with importMeshes)
//        fbx             -> FBX reader                   (whatever importMeshes says)
//        stl             -> readStreamSTL                (only with importMeshes)
//        usda, usdc      -> USD stage import             (whatever importMeshes says)
//        nothing         -> "cannot determine file type of model %s"
//     5. the reader's result, null included
//
// USD stages go to importUSDStage (import/usd/, over our own USD layer in usd/) with the
// options' target, or a new import group when there is none. Alembic archives go to readStreamABC (import/alembic/, our own Ogawa reader). FBX files go to readStreamFBX (import/fbx/, our own FBX reader);
// Our FBX reader reads FBX only: COLLADA, DXF and 3DS files are refused before anything is
// opened, and the import file filter (modelFileTypes) does not offer them.
//
// The reader contract every stream reader keeps: it reads the open stream (never closing it),
// names its new group after the file unless the options carry a target, creates every object
// for the options' scene, gives each mesh object at least one sub-mesh and marks it collapsed,
// scales geometry by the import factor (STL excepted), and on failure logs one error and
// returns null with nothing attached to the caller's target. Nothing is thrown.
//
// Hostile files: counts and sizes are taken in 64 bits and compared with the bytes left in the
// stream before anything is allocated for them; indices are checked against what they name;
// positions that are not finite numbers refuse the file. Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "import/modelloadoptions.h"
#include "mesh/modelloader.h"

namespace orvo {

class SceneObject;
class Stream;

// Which reader a path goes to.
enum class ModelReader : uint8_t { None, Mesh, Obj, Ply, Abc, Fbx, Stl, Usd };

class ModelImporter : public ModelLoader {
 public:
  // The group holding the imported objects (the options' target when set), or null. Object
  // names that are not well-formed UTF-8 have their broken bytes replaced by U+FFFD.
  static SmartReference<SceneObject> loadFile(const char* p_path, ModelLoadOptions& p_options);
  // The import-with-materials preference of the path's format; false for other extensions.
  static bool importWithMaterials(const char* p_path);
  // The reader loadFile would pick, by the same tests in the same order.
  static ModelReader readerForPath(const char* p_path);
  // For a model format no reader here reads (.dae, .dxf, .3ds): the one-line refusal, such as
  // "COLLADA files (.dae) cannot be imported"; null for every other path.
  static const char* unreadableFormatMessage(const char* p_path);
  // "mesh", "obj", "ply", "abc", "fbx", "stl", "usd" or "none".
  static const char* readerName(ModelReader p_reader);

  static SmartReference<SceneObject> readStreamMESH(Stream& p_stream, const char* p_path, ModelLoadOptions& p_options);
  static SmartReference<SceneObject> readStreamOBJ(Stream& p_stream, const char* p_path, ModelLoadOptions& p_options);
  static SmartReference<SceneObject> readStreamPLY(Stream& p_stream, const char* p_path, ModelLoadOptions& p_options);
  static SmartReference<SceneObject> readStreamSTL(Stream& p_stream, const char* p_path, ModelLoadOptions& p_options);
  // The FBX reader: the group (the options' target or a new one named after the file) with one
  // object per imported node; the group is returned, empty, when the file cannot be read.
  static SmartReference<SceneObject> readStreamFBX(const char* p_path, ModelLoadOptions p_options);
  // The Alembic reader: the group (the options' target or a new one named after the file) with
  // one object per node that yields one; null when the archive cannot be opened.
  static SmartReference<SceneObject> readStreamABC(const char* p_path, ModelLoadOptions p_options);

 private:
  // loadFile before the names of the objects are made well-formed UTF-8.
  static SmartReference<SceneObject> loadFileAsWritten(const char* p_path, ModelLoadOptions& p_options);
};

}  // namespace orvo
