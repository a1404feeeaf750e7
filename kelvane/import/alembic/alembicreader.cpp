// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// AlembicReader: the reader table, opening, the walk and classification of the objects.
#include "import/alembic/alembicreader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"
#include "core/text.h"

namespace orvo {

std::vector<std::unique_ptr<AlembicReader>> AlembicReader::s_resourceList;
std::vector<abc::IArchive> AlembicReader::s_archiveList;

namespace {

// The HDF5 signature, at 0 or at a user-block offset of 512 bytes times a power of two.
bool isHDF5Stream(Stream& p_stream) {
  static const uint8_t kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  const int64_t size = p_stream.size();
  for (int64_t offset = 0; offset + 8 <= size && offset <= (int64_t(1) << 30); offset = offset ? offset * 2 : 512) {
    uint8_t bytes[8];
    if (!p_stream.seek(offset) || p_stream.read(bytes, 8) != 8) return false;
    if (std::memcmp(bytes, kSignature, 8) == 0) return true;
  }
  return false;
}

}  // namespace

AlembicReader::~AlembicReader() { close(); }

AlembicReader* AlembicReader::getAlembicResource(const char* p_path, bool p_reload) {
  if (!p_path) return nullptr;
  const size_t length = std::strlen(p_path);
  AlembicReader* reader = nullptr;
  size_t slot = 0;
  bool created = false;
  for (size_t i = 0; i < s_resourceList.size(); ++i) {
    const std::string& stored = s_resourceList[i]->m_path;
    if (stored.size() == length && std::memcmp(stored.data(), p_path, length) == 0) {
      reader = s_resourceList[i].get();
      slot = i;
      break;
    }
  }
  if (reader) {
    // A reader whose reopening failed has no nodes: it is opened again rather than handed out.
    if (!p_reload && !reader->m_nodes.empty()) return reader;
    if (!reader->m_nodes.empty()) return reader->reopenBeside(p_path, slot) ? reader : nullptr;
    reader->close();
    s_archiveList[slot] = abc::IArchive();
  } else {
    s_resourceList.push_back(std::make_unique<AlembicReader>());
    s_archiveList.push_back(abc::IArchive());
    reader = s_resourceList.back().get();
    slot = s_resourceList.size() - 1;
    created = true;
  }
  if (reader->openAt(p_path, slot)) return reader;
  if (created) {
    // Nobody holds the new reader yet: it leaves the table, so the path is tried again later.
    s_resourceList.erase(s_resourceList.begin() + std::ptrdiff_t(slot));
    s_archiveList.erase(s_archiveList.begin() + std::ptrdiff_t(slot));
  }
  return nullptr;
}

bool AlembicReader::openAt(const char* p_path, size_t p_slot) {
  m_closedInPlace = false;
  std::string expanded = p_path;
  pathExpandMacros(expanded);
  const bool readable = m_file->open(expanded.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  if (!readable) logError("cannot open Alembic file %s", p_path);
  if (readable && openFile(*m_file, expanded.c_str(), uint32_t(p_slot))) return true;
  // openFile said why; this names the step for the debug log.
  logDebug("AlembicReader::getAlembicResource - Error opening file %s", p_path);
  close();
  // Pointers to a reopened reader are held elsewhere: it stays, keeping the path it was asked
  // by, with no nodes.
  m_path = p_path;
  return false;
}

bool AlembicReader::reopenBeside(const char* p_path, size_t p_slot) {
  // The new archive gets a slot of its own while it opens.
  AlembicReader fresh;
  s_archiveList.push_back(abc::IArchive());
  const bool opened = fresh.openAt(p_path, s_archiveList.size() - 1);
  abc::IArchive archive = std::move(s_archiveList.back());
  s_archiveList.pop_back();
  if (!opened) {
    logError("%s could not be read again; the archive read before stays in use", p_path);
    return false;
  }
  // The reader keeps its place and its deformation scale; the old archive, its nodes and its
  // file go with the local reader, after the slot lets go of the archive.
  std::swap(m_file, fresh.m_file);
  std::swap(m_nodes, fresh.m_nodes);
  std::swap(m_path, fresh.m_path);
  duration = fresh.duration;
  startTime = fresh.startTime;
  m_closedInPlace = false;
  s_archiveList[p_slot] = std::move(archive);
  return true;
}

bool AlembicReader::reopenIfClosed() {
  if (!m_closedInPlace) return !m_nodes.empty();
  for (size_t i = 0; i < s_resourceList.size(); ++i) {
    if (s_resourceList[i].get() != this) continue;
    // The stored path is the expanded one: it names the same file again.
    const std::string path = m_path;
    return openAt(path.c_str(), i);
  }
  m_closedInPlace = false;
  return false;
}

void AlembicReader::closeAllResources() {
  for (size_t i = 0; i < s_resourceList.size(); ++i) {
    s_resourceList[i]->close();
    s_resourceList[i]->m_closedInPlace = true;
    s_archiveList[i] = abc::IArchive();
  }
}

void clearAlembicArchives() { AlembicReader::closeAllResources(); }

void AlembicReader::releaseAllResources() {
  for (size_t i = 0; i < s_resourceList.size(); ++i) {
    s_resourceList[i]->close();
    s_resourceList[i].reset();
    s_archiveList[i] = abc::IArchive();
  }
  s_resourceList.clear();
  s_archiveList.clear();
}

void AlembicReader::rescaleAllResources(float p_factor) {
  for (const std::unique_ptr<AlembicReader>& reader : s_resourceList)
    if (reader) reader->deformScale *= p_factor;
}

void rescaleAlembicArchives(float p_factor) { AlembicReader::rescaleAllResources(p_factor); }

void AlembicReader::close() {
  m_nodes.clear();
  if (m_file->isOpen()) m_file->close();
}

bool AlembicReader::openFile(Stream& p_stream, const char* p_path, uint32_t p_slot) {
  logInfo("Opening archive \"%s\"..\n", p_path);
  m_path = p_path;
  abc::IArchive archive;
  if (isOgawaStream(p_stream)) {
    logInfo("AlembicReader::openFile - Loading Ogawa stream..");
    archive = abc::IArchive(p_stream);
  } else if (isHDF5Stream(p_stream)) {
    logInfo("AlembicReader::openFile - Loading HDF5 file..");
    logError("%s: HDF5 Alembic archives are not supported", p_path);
    if (m_file->isOpen()) m_file->close();
    return false;
  }
  if (!archive.valid()) {
    logDebug("AlembicReader::openFile - AlembicReader::openFile - IArchive is invalid");
    // The archive's error ends with the stream it read (": Open orvo::Stream"): the user gets
    // the reason before it.
    const std::string& log = archive.getErrorLog();
    const std::string why = log.substr(0, log.find(": Open "));
    if (why.empty())
      logError("%s is not an Alembic archive", p_path);
    else
      logError("%s is not a readable Alembic archive: %s", p_path, why.c_str());
    return false;
  }
  if (p_slot < s_archiveList.size()) s_archiveList[p_slot] = archive;

  // Depth first with an explicit stack; children are pushed in order, so the last is visited
  // first. An object that cannot be read is dropped with its subtree.
  struct Entry {
    abc::IObject object;
    int32_t parent;
  };
  // Instances repeat their sources, so a small archive of instances of instances could name
  // more objects than memory holds: objects reached through instances are read up to a number
  // that grows with the file, and the rest are left out with a warning.
  const uint64_t instancedLimit = 65536 + uint64_t(p_stream.size() > 0 ? p_stream.size() : 0) / 16;
  uint64_t instanced = 0;
  std::vector<Entry> stack;
  std::vector<Entry> walk;
  stack.push_back({archive.getTop(), 0});
  while (!stack.empty()) {
    Entry entry = std::move(stack.back());
    stack.pop_back();
    if (!entry.object.valid()) continue;
    walk.push_back(entry);
    const int32_t position = int32_t(walk.size() - 1);
    for (size_t i = 0; i < entry.object.getNumChildren(); ++i) {
      abc::IObject child = entry.object.getChild(i);
      if (child.isInstanceDescendant() && ++instanced > instancedLimit) {
        if (instanced == instancedLimit + 1)
          logWarning("AlembicReader::openFile - instances name more than %llu objects; the rest are left out",
                     static_cast<unsigned long long>(instancedLimit));
        break;
      }
      stack.push_back({std::move(child), position});
    }
  }
  m_nodes.clear();
  if (!walk.empty()) {
    auto root = std::make_unique<AlembicNode>();
    root->object = walk[0].object;
    root->name = "ROOT";
    root->parentIndex = 0;
    m_nodes.push_back(std::move(root));
    for (size_t i = 1; i < walk.size(); ++i) {
      const int32_t parent = walk[i].parent;
      m_nodes[size_t(parent)]->children.push_back(uint32_t(i));
      auto node = std::make_unique<AlembicNode>();
      node->parentIndex = parent;
      node->object = walk[i].object;
      const abc::ObjectHeader& header = walk[i].object.getHeader();
      // The node's name names the scene object, the face set's material and the animation part
      // alike: bytes that are no UTF-8 become U+FFFD in all of them at once.
      node->name = wellFormedUtf8(header.name);
      classifyNode(*node, walk[size_t(parent)].object, header);
      m_nodes.push_back(std::move(node));
    }
  }

  int meshes = 0, faceSets = 0, xforms = 0, cameras = 0, lights = 0, subDs = 0, unknown = 0;
  for (size_t i = 1; i < m_nodes.size(); ++i) {
    const AlembicNode& n = *m_nodes[i];
    if (n.isMesh) ++meshes;
    else if (n.isFaceSet) ++faceSets;
    else if (n.isXform) ++xforms;
    else if (n.isCamera) ++cameras;
    else if (n.isLight) ++lights;
    else if (n.isSubD) ++subDs;
    else ++unknown;
  }
  logInfo("Loaded %i objects total:", int(m_nodes.size()));
  if (meshes) logInfo("%i meshes", meshes);
  if (xforms) logInfo("%i xform nodes", xforms);
  if (lights) logInfo("%i lights", lights);
  if (cameras) logInfo("%i cameras", cameras);
  if (subDs) logInfo("%i subdiv objects", subDs);
  if (faceSets) logInfo("%i facesets", faceSets);
  if (unknown) logInfo("%i unknown", unknown);
  computeTimeRange();
  return true;
}

namespace {

// True when each of the first p_count samples comes later than the one before. A uniform or
// cyclic sampling repeats itself, so one cycle and the step into the next tell it all.
bool sampleTimesIncrease(const abc::TimeSampling& p_sampling, uint64_t p_count) {
  const uint64_t cycle = uint64_t(p_sampling.times.size());
  const uint64_t checked = std::min<uint64_t>(p_count, p_sampling.kind == abc::TimeSampling::Acyclic ? cycle : cycle + 1);
  for (uint64_t i = 1; i < checked; ++i)
    if (!(p_sampling.getSampleTime(i) > p_sampling.getSampleTime(i - 1))) return false;
  return true;
}

}  // namespace

void AlembicReader::classifyNode(AlembicNode& r_node, const abc::IObject& p_parent, const abc::ObjectHeader& p_header) {
  const abc::MetaData& meta = p_header.metaData;
  auto span = [&r_node](const abc::TimeSampling& p_sampling, uint64_t p_count) {
    // Samples must follow one another in time. Backwards, repeated or out-of-order times would
    // give a span that ends before it starts (the whole clip silently dropped) or a lookup by
    // time that lands on the wrong sample: such an object keeps its first sample, still.
    if (!sampleTimesIncrease(p_sampling, p_count)) {
      logWarning("Alembic object %s: its sample times do not increase, so its animation is left out and it stays at "
                 "its first sample",
                 r_node.name.c_str());
      r_node.heldStill = true;
      return;
    }
    r_node.startTime = float(p_sampling.getSampleTime(0));
    r_node.endTime = float(p_sampling.getSampleTime(p_count - 1));
  };
  if (abc::IPolyMesh::matches(meta)) {
    abc::IPolyMesh mesh(p_parent, p_header.name);
    if (!mesh.valid()) return;
    r_node.polyMesh = mesh;
    const abc::IPolyMeshSchema& schema = mesh.getSchema();
    const uint64_t samples = schema.getNumSamples();
    r_node.isMesh = samples > 0;
    if (schema.getTopologyVariance() != abc::kConstantTopology && samples > 0) {
      span(schema.getTimeSampling(), samples);
      if (!r_node.heldStill) r_node.sharedBufferData = std::make_unique<SharedBufferData>();
    }
  } else if (abc::IFaceSet::matches(meta)) {
    abc::IFaceSet faceSet(p_parent, p_header.name);
    if (!faceSet.valid()) return;
    r_node.faceSet = faceSet;
    r_node.isFaceSet = true;
  } else if (abc::IXform::matches(meta)) {
    abc::IXform xform(p_parent, p_header.name);
    if (!xform.valid()) return;
    r_node.xform = xform;
    r_node.isXform = true;
    const uint64_t samples = xform.getSchema().getNumSamples();
    if (samples > 0) span(xform.getSchema().getTimeSampling(), samples);
  } else if (abc::ICamera::matches(meta)) {
    abc::ICamera camera(p_parent, p_header.name);
    if (!camera.valid()) return;
    r_node.camera = camera;
    r_node.isCamera = true;
    const uint64_t samples = camera.getSchema().getNumSamples();
    if (samples > 0) span(camera.getSchema().getTimeSampling(), samples);
  } else if (abc::ILight::matches(meta)) {
    abc::ILight light(p_parent, p_header.name);
    if (!light.valid()) return;
    r_node.light = light;
    r_node.isLight = true;
    const uint64_t samples = light.getSchema().getNumSamples();
    if (samples > 0) span(light.getSchema().getTimeSampling(), samples);
  } else if (abc::ISubD::matches(meta)) {
    abc::ISubD subD(p_parent, p_header.name);
    if (!subD.valid()) return;
    r_node.subD = subD;
    const uint64_t samples = subD.getSchema().getNumSamples();
    r_node.isSubD = samples > 0;
    if (samples > 0) span(subD.getSchema().getTimeSampling(), samples);
  } else {
    r_node.startTime = 0.0f;
    r_node.endTime = 0.0f;
  }
}

void AlembicReader::computeTimeRange() {
  float start = -1.0f, end = -1.0f;
  bool first = true;
  for (const auto& node : m_nodes) {
    if (node->startTime == node->endTime) continue;
    if (first) {
      start = node->startTime;
      end = node->endTime;
      first = false;
      continue;
    }
    if (node->startTime < start) start = node->startTime;
    if (node->endTime > end) end = node->endTime;
  }
  startTime = start;
  duration = end - start;
}

bool AlembicReader::nodeMeshIsAnimated(int32_t p_index) const {
  if (p_index < 0 || uint32_t(p_index) >= m_nodes.size()) {
    logWarning("AlembicReader::nodeMeshIsAnimated invalid index %i, numObjects %i", p_index, int(m_nodes.size()));
    return false;
  }
  const AlembicNode& n = *m_nodes[size_t(p_index)];
  if (!n.polyMesh.valid()) {
    logWarning("AlembicReader::nodeMeshIsAnimated invalid index %i, not mesh", p_index);
    return false;
  }
  return n.polyMesh.getSchema().getTopologyVariance() != abc::kConstantTopology;
}

bool AlembicReader::nodeMeshIsResizing(int32_t p_index) const {
  if (p_index < 0 || uint32_t(p_index) >= m_nodes.size()) {
    logWarning("AlembicReader::nodeMeshIsResizing invalid index %i, numObjects %i", p_index, int(m_nodes.size()));
    return false;
  }
  const AlembicNode& n = *m_nodes[size_t(p_index)];
  if (!n.polyMesh.valid()) {
    logWarning("AlembicReader::nodeMeshIsResizing invalid index %i, not mesh", p_index);
    return false;
  }
  return n.polyMesh.getSchema().getTopologyVariance() == abc::kHeterogenousTopology;
}

}  // namespace orvo
