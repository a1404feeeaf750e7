// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// AlembicReader: one opened Alembic archive, its objects as a flat list of AlembicNode records
// in walk order (node 0 the root), and the process-wide table of open readers, one per path.
//
//   getAlembicResource(path, reload)   the table's reader of the path (opened, or reopened in
//                                      place with reload); null when the file or archive fails
//   closeAllResources()                closes every reader in place (a new or opened scene):
//                                      its file and data go, the reader stays where the
//                                      animation sets and undo steps of a scene point, and the
//                                      next request or deformation opens its file again
//   releaseAllResources()              closes and frees every reader (the end of a run, when
//                                      nothing points to them any more)
//
// Archives are read through the reader's own FileStream (Ogawa container, our own reader in
// ogawa.h / abccore.h); HDF5 archives are recognised by their signature and refused. A path
// whose archive did not open is never handed out: a new reader that failed leaves the table,
// and a request for a reader whose reopening failed tries to open it again. A reload that
// fails keeps the archive that was open, which the scene's point caches go on playing.
//
// Transforms and sample times at a time, the scene objects of nodes and the animation import
// are in alembicreader_scene.cpp. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/animationdeformer.h"
#include "core/filestream.h"
#include "core/smartreference.h"
#include "import/alembic/abcgeom.h"
#include "import/modelloadoptions.h"
#include "import/sharedbufferdata.h"

namespace orvo {

class ImportedAnimationSet;
class SceneObject;

struct AlembicNode {
  abc::IObject object;
  abc::IPolyMesh polyMesh;
  abc::IXform xform;
  abc::ICamera camera;
  abc::ILight light;
  abc::ISubD subD;
  abc::IFaceSet faceSet;
  std::vector<uint32_t> children;
  std::string name;
  std::unique_ptr<SharedBufferData> sharedBufferData;
  int32_t parentIndex = 0;
  float startTime = -1.0f;
  float endTime = -1.0f;
  bool heldStill = false;  // its sample times do not increase: only its first sample is used
  bool isFaceSet = false, isMesh = false, isXform = false, isCamera = false, isLight = false, isSubD = false;
  bool reportedShortSample = false;  // a cache sample with too few points was logged once
  mutable bool reportedBadTransform = false;  // a transform sample that is no number was logged once
};

class AlembicReader : public VertexCacheSource {
 public:
  AlembicReader() = default;
  ~AlembicReader() override;
  AlembicReader(const AlembicReader&) = delete;
  AlembicReader& operator=(const AlembicReader&) = delete;

  static AlembicReader* getAlembicResource(const char* p_path, bool p_reload);
  static void releaseAllResources();
  static void closeAllResources();
  // Multiplies the deformation scale of every open reader by the factor.
  static void rescaleAllResources(float p_factor);
  static size_t resourceCount() { return s_resourceList.size(); }

  // Opens the archive on the reader's file, fills the nodes and the time span.
  bool openFile(Stream& p_stream, const char* p_path, uint32_t p_slot);
  void close();
  // A reader closed by closeAllResources opens its file again (once: a file that no longer
  // opens leaves it without nodes). True when the reader has its archive open.
  bool reopenIfClosed();
  bool isClosedInPlace() const { return m_closedInPlace; }

  uint32_t nodeCount() const { return uint32_t(m_nodes.size()); }
  const AlembicNode* node(int64_t p_index) const {
    return p_index >= 0 && uint64_t(p_index) < m_nodes.size() ? m_nodes[size_t(p_index)].get() : nullptr;
  }
  AlembicNode* node(int64_t p_index) {
    return p_index >= 0 && uint64_t(p_index) < m_nodes.size() ? m_nodes[size_t(p_index)].get() : nullptr;
  }
  const std::string& path() const { return m_path; }

  bool nodeMeshIsAnimated(int32_t p_index) const;
  bool nodeMeshIsResizing(int32_t p_index) const;

  // ---- transforms and times (alembicreader_scene.cpp) ----
  bool getXFormTransformAtTime(int32_t p_index, float p_time, double r_matrix[16], bool& r_inherits) const;
  bool getTransformAtTime(int32_t p_index, float p_time, float r_matrix[16], bool& r_inherits) const;
  bool getWorldTransformAtTime(int32_t p_index, float p_time, float r_matrix[16]) const;
  bool getTweenSampleTimes(int32_t p_index, float p_time, float& r_earlier, float& r_later) const;

  // ---- scene objects and animation (alembicreader_scene.cpp) ----
  SmartReference<SceneObject> createNodeSceneObject(uint32_t p_index, SmartReference<SceneObject> p_parent,
                                                    const ModelLoadOptions& p_options, ImportedAnimationSet* p_set);
  SmartReference<SceneObject> createMeshSceneObject(uint32_t p_index, SmartReference<SceneObject> p_parent,
                                                    const ModelLoadOptions& p_options, ImportedAnimationSet* p_set);
  bool importAnimations(ImportedAnimationSet& r_set, ModelLoadOptions p_options);
  // The vertex-cache deformers of the imported set: AlembicMeshConverter::deformMesh on the
  // target's mesh object.
  bool deformVertexCache(const DeformTarget& p_target, float p_time, uint32_t p_nodeIndex) override;

  float duration = 0.0f;
  float startTime = 0.0f;
  float deformScale = 1.0f;

 private:
  void classifyNode(AlembicNode& r_node, const abc::IObject& p_parent, const abc::ObjectHeader& p_header);
  void computeTimeRange();
  // Opens p_path into this reader, which stands at p_slot of the table; false when the file or
  // its archive did not open (logged).
  bool openAt(const char* p_path, size_t p_slot);
  // Reads p_path anew beside the open archive of this reader (at p_slot) and takes the new one
  // in its place; the open one stays when the new one does not open.
  bool reopenBeside(const char* p_path, size_t p_slot);

  std::string m_path = "NONE";
  // Held apart from the reader: an archive reads through the stream it was opened on, and a
  // reload hands the stream of the archive read anew to the reader the scene points to.
  std::unique_ptr<FileStream> m_file = std::make_unique<FileStream>();
  std::vector<std::unique_ptr<AlembicNode>> m_nodes;
  bool m_closedInPlace = false;  // closed by closeAllResources, not yet opened again

  static std::vector<std::unique_ptr<AlembicReader>> s_resourceList;
  static std::vector<abc::IArchive> s_archiveList;
};

// The Alembic import factor of the options (units in centimetres; file units are centimetres).
float alembicImportScale(ModelLoadOptions p_options);

// A scene is opened or a new one made: every open archive is closed in place
// (AlembicReader::closeAllResources).
void clearAlembicArchives();

// A change of the document's units or scale: every open archive's vertex caches write their
// points scaled by the factor from now on (AlembicReader::rescaleAllResources).
void rescaleAlembicArchives(float p_factor);

}  // namespace orvo
