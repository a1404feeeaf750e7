/*
 * Keeps the trace backend's meshes, scene structure, opacity atlas, scatter mask and programs in
 * step with one scene. update collects the scene's objects into a map by hash, compares it with
 * m_instances, hands the changes to the backend and then refills m_visible, whose order numbers
 * the geometries for the lists built after it. makeRecord supplies the fresh state for that
 * comparison; renderAtlas and transparencyDesc supply the opacity data. prepareBakeScene swaps in
 * another scene and sets the dirty flags so that the next update puts this one back. m_visible
 * points into m_instances, so the two have to change together.
 */
#include "trace/traceablescene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "cpr/outputdesc.h"
#include "cpr/render.h"
#include "material/materialresource.h"
#include "material/srmerge.h"
#include "mesh/mesh.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {
constexpr int32_t kTransparencySlot = 13;
constexpr uint32_t kAtlasSize = 1024;  // texels per side of each atlas layer
}  // namespace

// All three indices name the single vertex, so the triangle has no area, yet its range still
// counts 3 indices. m_item points at m_record inside the same object, so the object must stay at
// its address; TraceableScene holds it through a unique_ptr.
EmptyTraceableMesh::EmptyTraceableMesh(Scene& p_scene) : m_scene(p_scene) {
  m_record.castShadows = false;
  m_record.cullBackFaces = true;
  m_record.invisibleToCamera = true;
  m_item.currentRange.indexStart = 0;
  m_item.currentRange.indexCount = 3;
  m_item.drawRecord = &m_record;
  MeshDesc desc;
  desc.numIndices = 3;
  desc.numVertices = 1;
  m_mesh = new Mesh(desc);
  const float zero[3] = {0, 0, 0};
  m_mesh->setVertexAttribute(MESH_ATTR_POSITION, 3, zero);
  for (uint32_t i = 0; i < 3; ++i) m_mesh->indices()[i] = 0;
}

EmptyTraceableMesh::~EmptyTraceableMesh() = default;

// The placeholder is not in the scene tree, so the root answers for it.
SceneObject* EmptyTraceableMesh::getSceneObject() { return m_scene.getRoot(); }

SmartReference<Mesh> EmptyTraceableMesh::getMesh() { return m_mesh; }

namespace {
// Declared ahead for update and prepareBakeScene. The definition further down is the same
// function, as the unnamed namespace blocks of one source file are one namespace.
TraceTransparencyDesc transparencyDesc(const MaterialResource* p_material, uint32_t p_layer, uint8_t p_mode);
}  // namespace

// The bit positions differ between the two sides: OPAQUE is 0x02 in the record and 0x01 in the
// result. A record with flags 0x0A (opaque, visible to the camera) and featureFlags 0x04 gives
// 0x01 | 0x02 | 0x40 = 0x43. TRACE_INSTANCE_VISIBLE has no bit here, because update uses it to
// decide whether the instance enters the scene structure at all.
uint32_t traceMeshFlags(const TraceInstanceRecord& p_record) {
  uint32_t flags = 0;
  if (p_record.flags & TRACE_INSTANCE_OPAQUE) flags |= 0x01;
  if (p_record.flags & TRACE_INSTANCE_VISIBLE_TO_CAMERA) flags |= 0x02;
  if (p_record.flags & TRACE_INSTANCE_CASTS_SHADOWS) flags |= 0x08;
  if (p_record.flags & TRACE_INSTANCE_CULLS_BACK_FACES) flags |= 0x10;
  if (p_record.featureFlags & 0x01) flags |= 0x20;
  if (p_record.featureFlags & 0x04) flags |= 0x40;
  return flags;
}

// The limits are counts, while indices run from 0: 256 geometries use 0 to 255 and still fit 8
// bits, 257 need 16.
uint32_t traceObjectIndexBits(uint64_t p_geometryCount) {
  return p_geometryCount <= 256 ? 8 : p_geometryCount <= 65536 ? 16 : 32;
}

void installTraceableScenes(SmartReference<TraceBackend> p_backend) {
  if (!p_backend) {
    Scene::setTraceableSceneMaker(nullptr);
    return;
  }
  // A TraceableScene stores only a plain reference to the backend; the count captured in this
  // closure keeps the backend alive while the maker is installed.
  Scene::setTraceableSceneMaker([backend = std::move(p_backend)](Scene& r_scene) {
    return SmartReference<SceneTraceable>(new TraceableScene(r_scene, *backend));
  });
}

TraceableScene::TraceableScene(Scene& p_scene, TraceBackend& p_backend)
    : m_scene(p_scene), m_backend(p_backend), m_empty(new EmptyTraceableMesh(p_scene)) {}

TraceableScene::~TraceableScene() {
  // The backend is shared by every scene: a scene that never put anything into it (a scene
  // that is never traced) leaves the other scenes' structures alone.
  if (!m_instances.empty()) m_backend.clear();
}

// m_visible goes together with m_instances because its pointers lead into that map. With no
// instance left, the next update takes the path for new instances, which marks the structure dirty
// by itself, so only the other two flags are raised here.
void TraceableScene::invalidate() {
  m_instances.clear();
  m_visible.clear();
  m_atlas.destroy();
  m_transparencyDirty = true;
  m_instanceDataDirty = true;
  m_backend.clear();
}

// Counts sub-mesh ranges, not instances: one visible object with three drawn sub-meshes counts as
// 3. The result follows m_visible, so update asks for it only after the structure step.
uint64_t TraceableScene::geometryCount() const {
  uint64_t count = 0;
  for (const TraceInstanceRecord* record : m_visible) count += record->ranges.size();
  return count;
}

// Appends to what r_items already holds; an index past the end adds nothing.
void TraceableScene::instanceItems(size_t p_index, std::vector<SubMeshDrawItem*>& r_items) const {
  if (p_index < m_visible.size())
    r_items.insert(r_items.end(), m_visible[p_index]->items.begin(), m_visible[p_index]->items.end());
}

// Answers from the options last handed to the compiler, not from the present state of the
// materials.
void TraceableScene::stateBytes(uint8_t r_bytes[2]) const {
  r_bytes[0] = m_compiled.transparencyCutout;
  r_bytes[1] = m_compiled.transparencyDither;
}

// Takes a snapshot of the object as it is now, which update compares with the stored record.
// handle stays 0 until update stores what addMesh returns. The per-sub-mesh vectors run parallel
// to items. Without a draw record the world matrix stays identity and the shadow, camera and
// culling bits stay clear.
TraceInstanceRecord TraceableScene::makeRecord(TraceableMesh& p_mesh) const {
  TraceInstanceRecord record;
  record.traceable = &p_mesh;
  const MeshDrawRecord* draw = p_mesh.getTransform();
  if (draw) record.world = draw->world;
  p_mesh.collectSubMeshRanges(record.items, false);
  for (const SubMeshDrawItem* item : record.items)
    record.ranges.push_back({item->currentRange.indexStart, item->currentRange.indexCount});
  // Per sub-mesh: its material's transparency mode and scattering; the features of them all.
  record.transparencyModes.assign(record.ranges.size(), 0);
  // One bit per sub-mesh, rounded up to whole bytes: 10 sub-meshes take (10 + 7) / 8 = 2 bytes,
  // and sub-mesh 9 is bit 1 of byte 1.
  record.scatterBits.assign((record.ranges.size() + 7) / 8, 0);
  record.featureFlags = 0;
  bool opaque = true;
  for (size_t s = 0; s < record.items.size(); ++s) {
    const MaterialResource* material = record.items[s]->effectiveMaterial();
    // A sub-mesh without a material keeps mode 0 and so does not stop the instance from being
    // opaque.
    if (!material) continue;
    record.transparencyModes[s] = uint8_t(material->traceTransparencyMode());
    if (record.transparencyModes[s] != 0) opaque = false;
    if (material->scattersInVolume()) record.scatterBits[s / 8] = uint8_t(record.scatterBits[s / 8] | (1u << (s % 8)));
    record.featureFlags |= material->traceFeatureFlags();
  }
  record.flags = opaque ? TRACE_INSTANCE_OPAQUE : 0;
  if (!p_mesh.isHidden()) record.flags |= TRACE_INSTANCE_VISIBLE;
  if (draw && draw->castShadows) record.flags |= TRACE_INSTANCE_CASTS_SHADOWS;
  if (draw && !draw->invisibleToCamera) record.flags |= TRACE_INSTANCE_VISIBLE_TO_CAMERA;
  if (draw && draw->cullBackFaces) record.flags |= TRACE_INSTANCE_CULLS_BACK_FACES;
  return record;
}

bool TraceableScene::update(bool p_showProgress) {
  // 1. Collect the traceable objects with mesh data, depth first.
  std::map<uint64_t, TraceableMesh*> collected;
  size_t visibleCollected = 0;
  std::vector<SubMeshDrawItem*> drawn;
  m_scene.visitSceneObjects([&](SceneObject& p_object) {
    auto* traceable = dynamic_cast<TraceableMesh*>(&p_object);
    if (!traceable || !traceable->getMesh()) return;
    // An object none of whose sub-meshes is drawn (each one hidden, or holding no triangle) has
    // nothing to trace, as one without mesh data: given to the backend it built no structure,
    // the update failed, and a scene with a hidden sub-mesh could not be ray traced at all.
    drawn.clear();
    traceable->collectSubMeshRanges(drawn, false);
    if (std::none_of(drawn.begin(), drawn.end(),
                     [](const SubMeshDrawItem* p_item) { return p_item && p_item->currentRange.indexCount >= 3; }))
      return;
    // Objects with equal hashes share one key: emplace keeps the first one visited, and the later
    // one is neither traced nor counted. Hidden objects are collected too and keep their mesh
    // structure; only visible ones decide whether the placeholder is needed.
    if (collected.emplace(traceable->computeHash(false), traceable).second && !traceable->isHidden()) ++visibleCollected;
  });

  // 2. Take the dirty flags.
  bool structureDirty = m_structureDirty;
  bool transparencyDirty = m_transparencyDirty;
  bool instanceDataDirty = m_instanceDataDirty;
  // The members are cleared at once and the steps below add to the local copies. An early false
  // does not put them back, so the caller's invalidate is what makes the next update start over.
  m_structureDirty = m_transparencyDirty = m_instanceDataDirty = false;
  const auto start = std::chrono::steady_clock::now();
  const size_t total = collected.size() + m_instances.size();
  size_t progress = 0;
  bool progressShown = false;
  auto advance = [&]() {
    ++progress;
    if (!p_showProgress || progressShown) return;
    // Logs at most once per update, and only after more than 500 ms of work.
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500)) {
      // Headless runs have no progress window: the text goes to the log.
      logInfo("Updating Ray Tracing Data... (%zu of %zu)", progress, total);
      progressShown = true;
    }
  };

  // 3. Compare the existing instances.
  bool emptyPresent = false;
  for (auto it = m_instances.begin(); it != m_instances.end();) {
    const uint64_t id = it->first;
    TraceInstanceRecord& record = it->second;
    // Key 0 belongs to the placeholder, which the walk over the scene does not collect. It stays
    // while nothing visible was collected; after that it fails the lookup below and is removed
    // like an object that left the scene.
    if (id == 0 && visibleCollected == 0) {
      emptyPresent = true;
      ++it;
      advance();
      continue;
    }
    auto found = collected.find(id);
    if (found == collected.end()) {
      m_backend.removeMesh(record.handle);
      // m_visible may still point to the record erased below; this flag makes the structure step
      // refill the list before it is read.
      structureDirty = true;
      // The transparency descriptions are listed by geometry position, so losing even an opaque
      // instance shifts those behind it.
      if (m_atlas.valid()) transparencyDirty = true;
      it = m_instances.erase(it);
      advance();
      continue;
    }
    TraceableMesh& object = *found->second;
    const TraceInstanceRecord now = makeRecord(object);
    bool flagsChanged = false;
    bool moved = false;
    for (int i = 0; i < 16; ++i)
      if (!(record.world.m[i] == now.world.m[i])) moved = true;  // NaN counts as unequal
    // A new position needs only the scene structure rebuilt with the new matrix; the mesh
    // structure is kept, since flagsChanged stays false.
    if (moved) {
      record.world = now.world;
      structureDirty = true;
    }
    // Showing or hiding an instance changes the number of the geometries after it. The
    // transparency descriptions and the scatter mask are both listed by that number, so they are
    // rebuilt along with the structure.
    if ((record.flags & TRACE_INSTANCE_VISIBLE) != (now.flags & TRACE_INSTANCE_VISIBLE)) {
      record.flags = uint8_t((record.flags & ~TRACE_INSTANCE_VISIBLE) | (now.flags & TRACE_INSTANCE_VISIBLE));
      structureDirty = transparencyDirty = instanceDataDirty = true;
    }
    if (record.transparencyModes != now.transparencyModes) {
      record.transparencyModes = now.transparencyModes;
      // The opaque bit is derived from the modes, so both are taken over together.
      record.flags = uint8_t((record.flags & ~TRACE_INSTANCE_OPAQUE) | (now.flags & TRACE_INSTANCE_OPAQUE));
      transparencyDirty = true;
      flagsChanged = true;
    }
    if (record.scatterBits != now.scatterBits) {
      record.scatterBits = now.scatterBits;
      instanceDataDirty = true;
      flagsChanged = true;
    }
    // These bits reach the backend through traceMeshFlags, so a change in them needs updateMesh.
    // VISIBLE was dealt with above and is not part of the mesh flags.
    const uint8_t traceBits = TRACE_INSTANCE_CASTS_SHADOWS | TRACE_INSTANCE_VISIBLE_TO_CAMERA | TRACE_INSTANCE_CULLS_BACK_FACES;
    if ((record.flags & traceBits) != (now.flags & traceBits)) {
      record.flags = uint8_t((record.flags & ~traceBits) | (now.flags & traceBits));
      flagsChanged = true;
    }
    bool featuresChanged = false;
    if (record.featureFlags != now.featureFlags) {
      record.featureFlags = now.featureFlags;
      featuresChanged = true;
    }
    // Refreshed even when nothing else changed, because later steps read the materials through
    // these pointers.
    record.items = now.items;
    if (featuresChanged || flagsChanged) {
      structureDirty = true;
      // The returned handle replaces the stored one, and the scene structure is rebuilt to use it;
      // 0 is treated as failure.
      record.handle = m_backend.updateMesh(record.handle, record.ranges, traceMeshFlags(record));
      if (record.handle == 0) {
        m_instances.erase(it);
        return false;
      }
    }
    // What remains in collected after the loop has no instance yet, and the step for new instances
    // adds exactly that.
    collected.erase(found);
    ++it;
    advance();
  }

  // 4. The empty mesh stands in while nothing visible is traced.
  if (visibleCollected == 0 && !emptyPresent) collected.emplace(0, m_empty.get());

  // 5. New instances.
  for (auto& [id, object] : collected) {
    TraceInstanceRecord record = makeRecord(*object);
    record.handle = m_backend.addMesh(*object, record.ranges, traceMeshFlags(record));
    if (record.handle == 0) return false;
    const bool opaque = (record.flags & TRACE_INSTANCE_OPAQUE) != 0;
    m_instances[id] = std::move(record);
    structureDirty = true;
    // Once an atlas exists an opaque newcomer matters too, as it takes a place in the per-geometry
    // list of descriptions.
    if (!opaque || m_atlas.valid()) transparencyDirty = true;
    advance();
  }

  // 6-7. The scene structure.
  TraceProgramOptions options = m_compiled;
  // options began as a copy of the last compiled set, so a skipped step leaves its fields as they
  // were. subsurfaceDiffusion is reset only here, where the visible records are all looked at
  // again.
  if (structureDirty) {
    m_visible.clear();
    options.subsurfaceDiffusion = 0;
    std::vector<uint32_t> handles;
    std::vector<matrix> transforms;
    for (auto& [id, record] : m_instances) {
      if (!(record.flags & TRACE_INSTANCE_VISIBLE) || record.handle == 0) continue;
      // std::map keeps its elements at fixed addresses while others are inserted or erased, which
      // is what allows pointers to them in m_visible.
      m_visible.push_back(&record);
      handles.push_back(record.handle);
      transforms.push_back(record.world);
      if (record.featureFlags & 0x02) options.subsurfaceDiffusion = 1;
    }
    if (!handles.empty() && !m_backend.buildScene(handles, transforms, TraceSceneBuildOptions{0, 0})) return false;
  }

  // 8-9. Object-index width and the backdrop.
  const uint32_t bits = traceObjectIndexBits(geometryCount());
  // With 300 visible geometries bits is 16 and only objectIndices16 is set; above 65536 both are
  // clear, which leaves 32 bits.
  options.objectIndices8 = bits == 8;
  options.objectIndices16 = bits == 16;
  options.backdrop = m_scene.findObjectOfType(fourCC("BDRO")) != nullptr;

  // 10-11. Transparency: the opacity of every transparent material in an atlas layer.
  if (!m_backend.isReady()) transparencyDirty = false;
  if (transparencyDirty) {
    m_atlasMaterialNames.clear();
    options.transparencyCutout = 0;
    options.transparencyDither = 0;
    // The distinct transparent materials of every instance, visible or not, in map order.
    std::vector<MaterialResource*> materials;
    for (auto& [id, record] : m_instances)
      for (size_t s = 0; s < record.items.size(); ++s) {
        MaterialResource* material = record.items[s]->effectiveMaterial();
        if (material && s < record.transparencyModes.size() && record.transparencyModes[s] != 0 &&
            std::find(materials.begin(), materials.end(), material) == materials.end())
          materials.push_back(material);
      }
    // Holds one entry per visible geometry in m_visible order. Opaque ones get a default entry, so
    // that the position in the list stays equal to the geometry number. Geometries sharing a
    // material share its layer.
    std::vector<TraceTransparencyDesc> descs;
    for (const TraceInstanceRecord* record : m_visible)
      for (size_t s = 0; s < record->ranges.size(); ++s) {
        const uint8_t mode = s < record->transparencyModes.size() ? record->transparencyModes[s] : 0;
        MaterialResource* material = s < record->items.size() ? record->items[s]->effectiveMaterial() : nullptr;
        if (mode == 0 || !material) {
          descs.push_back(TraceTransparencyDesc());
          continue;
        }
        const size_t layer = size_t(std::find(materials.begin(), materials.end(), material) - materials.begin());
        descs.push_back(transparencyDesc(material, uint32_t(layer), mode));
        if (mode == 1) options.transparencyCutout = 1;
        if (mode == 2) options.transparencyDither = 1;
      }
    if (!materials.empty() && !descs.empty()) {
      if (!renderAtlas(materials)) return false;
      if (!m_backend.setTransparency(&m_atlas, descs)) return false;
    } else {
      // With the atlas gone m_atlas.valid() is false, so opaque objects can come and go without
      // running this step again.
      m_atlas.destroy();
      m_backend.clearTransparency();
    }
  }

  // 12. Scatter mask over the visible geometries.
  if (instanceDataDirty) {
    std::vector<uint8_t> mask((geometryCount() + 7) / 8, 0);
    // geometry runs on across instances while s starts again at 0 for each. If the first instance
    // has 3 ranges, sub-mesh 1 of the second is geometry 4 and sets bit 4 of byte 0.
    uint64_t geometry = 0;
    for (const TraceInstanceRecord* record : m_visible)
      for (size_t s = 0; s < record->ranges.size(); ++s, ++geometry)
        if (s / 8 < record->scatterBits.size() && (record->scatterBits[s / 8] >> (s % 8)) & 1)
          mask[geometry / 8] = uint8_t(mask[geometry / 8] | (1u << (geometry % 8)));
    m_backend.setScatterMask(mask);
  }

  // 13. Per-instance data.
  if ((structureDirty || transparencyDirty || instanceDataDirty) && !m_backend.updateInstanceData()) return false;

  // 14. Programs for the features in use.
  if (m_compileForced || std::memcmp(&options, &m_compiled, sizeof(options)) != 0) {
    // True from construction, so the first update compiles even if the options equal their
    // defaults.
    m_compileForced = false;
    m_compiled = options;
    if (!m_backend.compileCameraPrograms(options)) {
      logError("failed to compile trace programs");
      return false;
    }
  }
  return true;
}

namespace {

constexpr int32_t kMergeSlot = 15;  // the material's merge subroutine (texture tiling)

// The transparency description of a geometry whose material's opacity sits in atlas layer
// p_layer: the tiling of the material's merge subroutine, or the default tiling without one.
TraceTransparencyDesc transparencyDesc(const MaterialResource* p_material, uint32_t p_layer, uint8_t p_mode) {
  TraceTransparencyDesc desc;
  desc.atlasLayer = p_layer;
  desc.mode = p_mode;
  const SmartReference<MaterialSubroutine> merge =
      p_material ? p_material->getSubroutine(kMergeSlot) : SmartReference<MaterialSubroutine>();
  // A missing subroutine and one of another type both make this cast null, which leaves the tiling
  // fields at their defaults.
  if (const auto* tiling = dynamic_cast<const SRMerge*>(merge.get())) {
    desc.wrapMode = uint8_t(tiling->wrap);
    // The overall tiling multiplies the one of each axis: tiling 2 and tileU 3 give scaleU 6.
    desc.scaleU = tiling->tiling * tiling->tileU;
    desc.scaleV = tiling->tiling * tiling->tileV;
    desc.offsetU = tiling->offsetU;
    desc.offsetV = tiling->offsetV;
  }
  return desc;
}

}  // namespace

// Layer k belongs to p_materials[k], the same index update writes into the descriptions. Names are
// only appended here, so update clears m_atlasMaterialNames before the call.
bool TraceableScene::renderAtlas(const std::vector<MaterialResource*>& p_materials) {
  cpr::TextureDesc desc;
  desc.width = desc.height = uint16_t(kAtlasSize);
  desc.depth = uint16_t(std::min<size_t>(p_materials.size(), 0xFFFF));
  desc.type = cpr::TEXTURE_ARRAY;
  desc.format = cpr::R8;
  desc.renderTarget = 1;
  m_atlas.destroy();
  if (!m_atlas.createWithData(desc, nullptr)) {
    logError("TraceableScene: cannot create the transparency atlas of %zu layers", p_materials.size());
    return false;
  }
  m_atlas.setName("Transparency atlas");
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  for (size_t k = 0; k < p_materials.size() && k < desc.depth; ++k) {
    cpr::OutputDesc layer;
    layer.render[0].texture = &m_atlas;
    layer.render[0].slice = uint16_t(k);
    cpr::Output output;
    if (output.create(layer)) {
      cpr::Render::setOutput(&output);
      if (const SmartReference<MaterialSubroutine> transparency = p_materials[k]->getSubroutine(kTransparencySlot))
        transparency->renderTransparencyMap(&output);
    }
    // output is destroyed at the end of this pass, so the previous output has to be current again
    // before that.
    cpr::Render::setOutput(previous, previousLayer);
    // The name is added even when no output could be made, which keeps positions in the list equal
    // to layer numbers. A null name becomes "" because a std::string cannot be built from null.
    m_atlasMaterialNames.push_back(p_materials[k]->name() ? p_materials[k]->name() : "");
  }
  return true;
}

// Works on the instances update has already added; a mesh without a record is left out silently.
// m_visible then holds the baked set, and geometryCount speaks of that set until the next update.
bool TraceableScene::prepareBakeScene(const std::vector<TraceableMesh*>& p_meshes, bool p_useWorldTransforms) {
  // 1. The given meshes' records, visible or not, in map order.
  m_visible.clear();
  for (auto& [id, record] : m_instances)
    if (std::find(p_meshes.begin(), p_meshes.end(), record.traceable) != p_meshes.end()) m_visible.push_back(&record);
  // 2. The bake scene.
  std::vector<uint32_t> handles;
  std::vector<matrix> transforms;
  for (const TraceInstanceRecord* record : m_visible) {
    handles.push_back(record->handle);
    transforms.push_back(p_useWorldTransforms ? record->world : matrix::identity());
  }
  if (!m_backend.buildScene(handles, transforms, TraceSceneBuildOptions{1, 1})) return false;
  // 3. Bakes alpha test every transparent geometry whose material has an atlas layer.
  if (!m_visible.empty()) {
    std::vector<TraceTransparencyDesc> descs;
    for (const TraceInstanceRecord* record : m_visible) {
      for (size_t s = 0; s < record->ranges.size(); ++s) {
        const uint8_t mode = s < record->transparencyModes.size() ? record->transparencyModes[s] : 0;
        const MaterialResource* material = s < record->items.size() ? record->items[s]->effectiveMaterial() : nullptr;
        // The size of the list stands for "no layer". A sub-mesh with mode 0, no material, no name
        // or a name not in the atlas keeps or gets this value and so receives the default
        // description.
        size_t layer = m_atlasMaterialNames.size();
        if (mode != 0 && material && material->name())
          layer = size_t(std::find(m_atlasMaterialNames.begin(), m_atlasMaterialNames.end(), material->name()) -
                         m_atlasMaterialNames.begin());
        descs.push_back(layer < m_atlasMaterialNames.size() ? transparencyDesc(material, uint32_t(layer), 1)
                                                            : TraceTransparencyDesc());
      }
    }
    if (!m_backend.setTransparency(nullptr, descs)) return false;
  }
  // 4. The next update restores the full scene.
  m_structureDirty = m_transparencyDirty = m_instanceDataDirty = true;
  return m_backend.updateInstanceData();
}

// m_visible is searched first because its entry points to the map element erased below. The object
// is found by its address alone, and none of its methods is called.
void TraceableScene::removeTraceableMesh(TraceableMesh& p_mesh) {
  for (auto it = m_visible.begin(); it != m_visible.end(); ++it) {
    if ((*it)->traceable == &p_mesh) {
      m_visible.erase(it);
      break;
    }
  }
  for (auto it = m_instances.begin(); it != m_instances.end(); ++it) {
    if (it->second.traceable == &p_mesh) {
      // Its transparent materials may leave the atlas (the object itself may be going, so its
      // record answers for its sub-meshes).
      for (uint8_t mode : it->second.transparencyModes)
        if (mode != 0) m_transparencyDirty = true;
      m_backend.removeMesh(it->second.handle);
      m_instances.erase(it);
      break;
    }
  }
}

}  // namespace orvo
