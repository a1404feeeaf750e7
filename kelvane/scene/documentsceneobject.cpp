/*
 * Keeps a scene's length units, scale and export settings, stores them with the scene, and
 * rescales the scene when one of them moves the numbers. A unit or scale change first updates its
 * field, then turns old and new value into one factor, which applyUnitScale hands to each object
 * and to the viewports' cameras. Static tables supply the unit lengths and the export formats,
 * indexed by the same numbers the settings store. Writing emits one settings block and then one
 * block per export format; reading takes them back in that order and lets the constructor's
 * defaults stand where a block or field is absent.
 */
#include "scene/documentsceneobject.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/path.h"
#include "core/serializer.h"
#include "core/preferences.h"
#include "scene/externalmodelloader.h"
#include "scene/finitefields.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/standins.h"

namespace orvo {

namespace {

constexpr const char* kUnitLabels[kUnitCount] = {"Millimeters (mm)", "Centimeters (cm)", "Meters (m)",
                                                 "Kilometers (km)",  "Inches (in)",      "Feet (ft)",
                                                 "Yards (yd)",       "Miles (mi)"};
// Entry i is the length of the unit labelled by entry i of kUnitLabels, so both tables must keep
// the same order.
constexpr double kUnitMetres[kUnitCount] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344};

// One export format: the name written to files, the extension given to incomplete paths, and the
// file types a typed extension may stand for. Only the first acceptedCount entries of accepted
// count; the rest are zero filler.
struct ExportFormatRow {
  const char* name;
  const char* extension;
  uint8_t accepted[3];
  uint32_t acceptedCount;
};

// Indexes without a range check, so callers test p_format first or loop below EXPORT_FORMAT_COUNT.
// The rows must follow the order of the ExportFormat enum.
const ExportFormatRow& formatRow(int32_t p_format) {
  static const ExportFormatRow rows[EXPORT_FORMAT_COUNT] = {
      {"USD", ".usdc", {FILE_TYPE_USDC, FILE_TYPE_USDA, FILE_TYPE_USDZ}, 3},
      {"GLTF", ".glb", {FILE_TYPE_GLB}, 1},
      {"Viewer", ".qview", {FILE_TYPE_QVIEW}, 1},
      {"FBX", ".fbx", {FILE_TYPE_FBX}, 1},
      {"OBJ", ".obj", {FILE_TYPE_OBJ}, 1},
      {"Collada", ".dae", {FILE_TYPE_DAE}, 1},
      {"Scene Bundle", ".qxscene", {FILE_TYPE_QXSCENE}, 1},
  };
  return rows[p_format];
}

// The stored flags of a target in their file order, with their tags.
template <class T, class F>
void forEachTargetFlag(T& r_target, F p_visit) {
  // The visitor gets the member itself, so one taking bool& can change it, as read and storedFlag
  // do, while write takes a copy. A new stored flag needs a line here, an entry in storedFlagTag's
  // table and a higher kStoredFlagCount. selectedOnly is left out because it is not stored.
  p_visit("exNrm", r_target.normals);
  p_visit("exTan", r_target.tangents);
  p_visit("exUvs", r_target.uvs);
  p_visit("exVrt", r_target.vertexColors);
  p_visit("exAni", r_target.animations);
  p_visit("exMat", r_target.materials);
  p_visit("exMod", r_target.models);
  p_visit("exCam", r_target.cameras);
  p_visit("exLig", r_target.lights);
  p_visit("exSky", r_target.skies);
  p_visit("exOth", r_target.others);
  p_visit("exTri", r_target.triangulate);
  p_visit("exSub", r_target.subdivisions);
  p_visit("exDis", r_target.displacement);
  p_visit("exAst", r_target.embedAssets);
  p_visit("exWld", r_target.weldVertices);
}

}  // namespace

const char* unitLabel(int32_t p_index) { return p_index >= 0 && p_index < kUnitCount ? kUnitLabels[p_index] : nullptr; }

// The fallback of 1 also keeps the result above zero, so the unit changes can divide by it
// whatever index a file held.
double unitMetres(int32_t p_index) { return p_index >= 0 && p_index < kUnitCount ? kUnitMetres[p_index] : 1.0; }

const char* exportFormatName(int32_t p_format) {
  return p_format >= 0 && p_format < EXPORT_FORMAT_COUNT ? formatRow(p_format).name : nullptr;
}

const char* exportFormatExtension(int32_t p_format) {
  return p_format >= 0 && p_format < EXPORT_FORMAT_COUNT ? formatRow(p_format).extension : nullptr;
}

// Splits the path into folder, name and extension and puts it together again only when the
// extension does not fit the format. For USD, "/out/car.obj" becomes "/out/car.usdc", while
// "/out/car.usda" is left untouched, backslashes included.
void ExportTargetSettings::normalizePath(int32_t p_format) {
  if (p_format < 0 || p_format >= EXPORT_FORMAT_COUNT) return;
  const ExportFormatRow& row = formatRow(p_format);
  const std::string extension = pathExtension(path.c_str());
  std::string name = pathStripExtension(path.c_str());
  name = pathFileName(name.c_str());
  std::string folder = pathFolder(path.c_str());
  // A path ending in a separator names a folder even when it does not exist (yet).
  const bool endsInSeparator = !path.empty() && (path.back() == '/' || path.back() == '\\');
  if (endsInSeparator || folderExists(path.c_str())) {
    // What looked like a file name is the folder's last part, so it is dropped and the whole path
    // becomes the folder. An existing folder "/out" gives "/out/" here and ends as
    // "/out/qxexport.usdc" for USD.
    name.clear();
    folder = path;
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder.push_back('/');
  }
  toForwardSlashes(folder);
  if (name.empty()) name = "qxexport";
  // A name ending in '.' has no extension yet: it is completed like a bare name.
  const bool accepted = extension.size() > 1 &&
                        extensionHasFileType(extension.c_str() + 1, FileTypeSet(row.accepted, row.acceptedCount));
  // A glTF path typed as text glTF stays as typed: the export refuses it with the reason,
  // where a quiet ".glb" in its place would write a file the user did not name.
  const bool textGLTF = p_format == EXPORT_GLTF && strcasecmp(extension.c_str(), ".gltf") == 0;
  if (!accepted && !textGLTF) path = folder + name + row.extension;
}

const char* ExportTargetSettings::storedFlagTag(uint32_t p_index) {
  static const char* const tags[kStoredFlagCount] = {"exNrm", "exTan", "exUvs", "exVrt", "exAni", "exMat",
                                                     "exMod", "exCam", "exLig", "exSky", "exOth", "exTri",
                                                     "exSub", "exDis", "exAst", "exWld"};
  return p_index < kStoredFlagCount ? tags[p_index] : nullptr;
}

// Returns a pointer into this object, valid only as long as the object is. A null or unknown tag
// gives null.
bool* ExportTargetSettings::storedFlag(const char* p_tag) {
  bool* found = nullptr;
  if (p_tag)
    forEachTargetFlag(*this, [&](const char* p_name, bool& r_value) {
      if (std::strcmp(p_name, p_tag) == 0) found = &r_value;
    });
  return found;
}

// The output directory preference is completed once per format, so each target starts with a file
// path carrying its own default extension.
DocumentSceneObject::DocumentSceneObject(Scene* p_scene) : SceneObject(p_scene) {
  flags |= SOF_NO_COPY;
  const std::string& output = preferences().outputDirectory;
  for (int32_t i = 0; i < EXPORT_FORMAT_COUNT; ++i) {
    exportTargets[i].path = output;
    exportTargets[i].normalizePath(i);
  }
}

void DocumentSceneObject::addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) { keepSelectionTools(r_tools); }

bool DocumentSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  {
    // The inner scope ends this block before the first "ExForm" block is opened; the blocks follow
    // each other and are not nested.
    Serializer::WriteBlock block("DocSO", p_serializer);
    block.addI32("uimport", importUnits);
    block.addI32("uscene", sceneUnits);
    block.addFloat("uscale", scale);
    block.addBool("ufileunt", useFileUnits);
    const ViewerExportSettings& v = viewerExport;
    block.addString("exTitle", v.title);
    block.addString("exAuthor", v.author);
    block.addString("exLink", v.link);
    block.addI32("exTexQ", v.textureQuality);
    block.addBool("exHiNrm", v.losslessNormals);
    block.addBool("exHiThmb", v.hiResThumbnail);
    block.addBool("exHTML", v.writeHtml);
    block.addBool("exBare", v.htmlFullFrame);
    block.addBool("exStart", v.htmlAutoPlay);
    block.addBool("exPreset", v.htmlUsePreset);
    block.addI32("exWidth", v.htmlWidth);
    block.addI32("exHeight", v.htmlHeight);
    block.addBool("exAnimSh", v.animationShowcase);
    block.addBool("exPlyAnm", v.autoPlayAnimations);
    block.addBool("exPlyCtl", v.showPlaybackControls);
    block.addI32("gltfQual", gltfTextureQuality);
    block.addFloat("gltfMet", gltfMetalnessThreshold);
    block.addBool("usdRefs", usdFileReferences);
    block.addBytes("usdTexCp", &usdTextureCopy, 1);
    // finish() stands on the left so that it runs even after an earlier failure; the other way
    // round, && would skip it.
    ok = block.finish() && ok;
  }
  for (int32_t i = 0; i < EXPORT_FORMAT_COUNT; ++i) {
    Serializer::WriteBlock block("ExForm", p_serializer);
    // The name is written for information: read does not look at it and assigns the blocks by
    // position. The order of ExportFormat is therefore part of the file format.
    block.addString("exFormat", formatRow(i).name);
    block.addString("exPath", exportTargets[i].path);
    block.addString("exResPth", exportTargets[i].resourcePath);
    forEachTargetFlag(exportTargets[i], [&](const char* p_tag, bool p_value) { block.addBool(p_tag, p_value); });
    ok = block.finish() && ok;
  }
  return ok;
}

namespace {

// Older files kept the render settings in the document block: they move into a new render
// object "Render" under the document.
void readLegacyRenderSettings(DocumentSceneObject& r_document, Serializer::ReadBlock& p_block) {
  // Relies on p_block being the open "DocSO" block, since the old render fields sit among the
  // document's own. A field the block lacks leaves the new render object's default.
  Scene* scene = r_document.getScene();
  SmartReference<RenderSceneObject> render(new RenderSceneObject(scene));
  render->name = "Render";
  render->flags |= SOF_BUILTIN;
  // The scene's render entry is set to the new object, which is also added as a child of the
  // document. Without a scene it is only a child.
  if (scene) scene->render = render.get();
  r_document.addChild(render, true);
  p_block.readBlockFloat("bgcolor", render->options.backgroundColor, 4);
  p_block.readBlockBool("drawWire", &render->options.wireframe);
  p_block.readBlockFloat("wireCol", render->options.wireframeColor, 4);
  // The old switch becomes a quality level: off gives 0, on gives 1.
  bool bigShadows = false;
  p_block.readBlockBool("bigshad", &bigShadows);
  render->options.shadowQuality = bigShadows ? 1 : 0;
  p_block.readBlockBool("logo", &render->watermarkEnabled);
  p_block.readBlockBool("hideLogo", &render->hideLogo);
  p_block.readBlockFloat("logoX", &render->watermarkPosition[0]);
  p_block.readBlockFloat("logoY", &render->watermarkPosition[1]);
  p_block.readBlockFloat("logoS", &render->watermarkSize);
  p_block.readBlockBool("logoDark", &render->watermarkDark);
  p_block.readBlockBool("logoColr", &render->watermarkColored);
}

}  // namespace

void DocumentSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  // Set again after the base class has read its part, so the flag holds whatever that left in
  // flags.
  flags |= SOF_NO_COPY;
  bool readTargets = false;
  {
    Serializer::ReadBlock block("DocSO", p_serializer);
    // Without a settings block nothing more is read, and units, scale and export targets keep the
    // values they had.
    if (!block.found()) return;
    block.readBlockI32("uimport", &importUnits);
    block.readBlockI32("uscene", &sceneUnits);
    // Only a scale the scale change accepts: a stored 0 would make the next change's factor
    // infinite (every object NaN), a negative one would mirror the scene through the origin.
    float storedScale = scale;
    if (readFiniteFloats(block, "uscale", &storedScale) && storedScale > 0.0f && storedScale <= 1e30f)
      scale = storedScale;
    block.readBlockBool("ufileunt", &useFileUnits);
    ViewerExportSettings& v = viewerExport;
    block.readBlockString("exTitle", &v.title);
    block.readBlockString("exAuthor", &v.author);
    block.readBlockString("exLink", &v.link);
    block.readBlockI32("exTexQ", &v.textureQuality);
    block.readBlockBool("exHiNrm", &v.losslessNormals);
    block.readBlockBool("exHiThmb", &v.hiResThumbnail);
    block.readBlockBool("exHTML", &v.writeHtml);
    block.readBlockBool("exBare", &v.htmlFullFrame);
    block.readBlockBool("exStart", &v.htmlAutoPlay);
    block.readBlockBool("exPreset", &v.htmlUsePreset);
    block.readBlockI32("exWidth", &v.htmlWidth);
    block.readBlockI32("exHeight", &v.htmlHeight);
    block.readBlockBool("exAnimSh", &v.animationShowcase);
    block.readBlockBool("exPlyAnm", &v.autoPlayAnimations);
    block.readBlockBool("exPlyCtl", &v.showPlaybackControls);
    block.readBlockI32("gltfQual", &gltfTextureQuality);
    readFiniteFloats(block, "gltfMet", &gltfMetalnessThreshold);
    block.readBlockBool("usdRefs", &usdFileReferences);
    block.readBlockBytes("usdTexCp", &usdTextureCopy, 1);
    // Any byte past the last choice falls back to 0, so code using the setting meets only 0, 1 or
    // 2.
    if (usdTextureCopy > 2) usdTextureCopy = 0;
    // The edit value is not stored; it follows the loaded scale so that a later changeScale starts
    // from what the document holds.
    scaleEdit = scale;
    // The presence of "drawWire" marks a file that kept render settings here; its value does not
    // matter for the test.
    if (block.findField("drawWire")) readLegacyRenderSettings(*this, block);
    // "usdRefs" serves as the sign that "ExForm" blocks follow. It must be looked up while this
    // block is open, hence the flag declared outside the scope.
    readTargets = block.findField("usdRefs") != nullptr;
  }
  if (!readTargets) return;
  for (int32_t i = 0; i < EXPORT_FORMAT_COUNT; ++i) {
    Serializer::ReadBlock block("ExForm", p_serializer);
    // A missing block leaves that format's target as it was and the loop goes on to the next
    // format.
    if (!block.found()) continue;
    ExportTargetSettings& target = exportTargets[i];
    block.readBlockString("exPath", &target.path);
    block.readBlockString("exResPth", &target.resourcePath);
    forEachTargetFlag(target, [&](const char* p_tag, bool& r_value) { block.readBlockBool(p_tag, &r_value); });
  }
}

void DocumentSceneObject::changeSceneUnits(int32_t p_index) {
  const int32_t old = sceneUnits;
  sceneUnits = p_index;
  applyUnitScale(float(unitMetres(old) / unitMetres(p_index)), false);
}

// The ratio is the reverse of the scene unit change, because the imported numbers are now taken to
// mean another unit. From centimetres to metres the factor is 1 / 0.01 = 100, so a length of 2
// becomes 200.
void DocumentSceneObject::changeImportUnits(int32_t p_index) {
  const int32_t old = importUnits;
  importUnits = p_index;
  applyUnitScale(float(unitMetres(p_index) / unitMetres(old)), true);
}

void DocumentSceneObject::changeScale() {
  float value = scaleEdit;
  // A scale below 0 is refused as 0 is: it would turn every position through the origin and
  // every length the objects scale with (fog distances, light sizes) negative.
  if (!(value > 0.0f) || std::fabs(value) > 1e30f) {
    // Not-a-number lands here too, as it fails the test for being above 0. The fall-back is a real
    // change to 1: a document at scale 4 is rescaled by 0.25.
    scaleText = "1.0";
    value = 1.0f;
    scaleEdit = 1.0f;
  }
  // Objects already carry the old scale, so only the ratio is applied: going from 2 to 3 gives
  // 1.5. It must be taken before scale is overwritten.
  const float factor = value / scale;
  scale = value;
  applyUnitScale(factor, false);
}

namespace {

// Returns a reference to the one stored function pointer, so the same call serves to read and to
// install it. It is null until a source is set.
Scene* (*&viewCameraSceneSource())() {
  static Scene* (*source)() = nullptr;
  return source;
}

}  // namespace

void DocumentSceneObject::setViewCameraSceneSource(Scene* (*p_source)()) { viewCameraSceneSource() = p_source; }

float DocumentSceneObject::unitScaleFrom(int32_t p_sceneUnits, int32_t p_importUnits, float p_scale) const {
  // For a scene kept in metres at scale 1, with equal import units, and a document in centimetres
  // at scale 2, this line gives 1 / 0.01 = 100 and the scale step below makes it 200.
  double factor = unitMetres(p_sceneUnits) / unitMetres(sceneUnits) * (unitMetres(importUnits) / unitMetres(p_importUnits));
  // A scale of 0 or below on either side leaves the scale out of the factor, which avoids a
  // division by zero or a mirrored result.
  if (p_scale > 0.0f && scale > 0.0f) factor *= double(scale) / double(p_scale);
  return float(factor);
}

void DocumentSceneObject::scaleViewCameras(float p_factor, bool p_importedChange) {
  // Both the source and the scene it returns may be null; then there are no view cameras to move.
  Scene* cameras = viewCameraSceneSource() ? viewCameraSceneSource()() : nullptr;
  if (!cameras || p_factor == 1.0f) return;
  std::vector<SmartReference<SceneObject>> found;
  cameras->collectObjectsOfType(found, fourCC("CAMO"));
  for (const SmartReference<SceneObject>& camera : found)
    if (camera->name != "Main Camera") camera->applyScale(p_factor, p_importedChange);
}

void DocumentSceneObject::applyUnitScale(float p_factor, bool p_importedChange) {
  // A change to the same unit or scale gives exactly 1 and stops here, before anything is rescaled
  // or marked for rebuilding.
  if (p_factor == 1.0f || !scene) return;
  // The points of Alembic vertex caches are read at the archive's scale at every pose; the
  // meshes they move are not scaled below.
  if (ExternalModelLoader* loader = externalModelLoader()) loader->rescaleAlembicArchives(p_factor);
  // The tree is listed in full before any object is scaled, so changes that applyScale makes to
  // child lists cannot disturb the walk.
  std::vector<SceneObject*> order;
  std::vector<SceneObject*> stack;
  if (scene->root) stack.push_back(scene->root.get());
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    order.push_back(object);
    const auto& children = object->getChildren();
    // Children are pushed last to first so that the first one is popped first. A root with
    // children A and B, where A has child A1, gives the order root, A, A1, B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
  }
  // These references keep each listed object alive until the end of the function, so the plain
  // pointers in order stay valid even if an applyScale call drops an object from the tree.
  std::vector<SmartReference<SceneObject>> keep(order.begin(), order.end());
  for (SceneObject* object : order) object->applyScale(p_factor, p_importedChange);
  // The views keep showing what they showed: their cameras move with the scene.
  scaleViewCameras(p_factor, p_importedChange);
  // Every mesh structure was built at the old scale.
  if (scene->getTraceableScene()) scene->getTraceableScene()->invalidate();
  scene->markTraceDirty();
}

}  // namespace orvo
