// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// libFuzzer entry point for the Alembic reader: the input is opened as an archive held in
// memory the way a reader request opens a file (the Ogawa container, the object walk and the
// classification), and every node is asked for its transform and sample times at a few times
// and its mesh samples; meshes go on through the conversion (welding, triangulation, face-set
// sections and the repair of values that are no numbers). Crashes, sanitizer reports, leaks,
// hangs and allocations past libFuzzer's limit are the findings. Materials that only the cache
// still holds are evicted after each run.
#include <cstddef>
#include <cstdint>

#include "core/log.h"
#include "core/memorystream.h"
#include "import/alembic/alembicmeshconverter.h"
#include "import/alembic/alembicmeshwrapper.h"
#include "import/alembic/alembicreader.h"
#include "import/sharedbufferdata.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "resource/resource.h"

namespace {

// The default material every converted section shares, made once and held across runs.
orvo::SmartReference<orvo::MaterialResource>* g_default = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::setLogConsole(nullptr, false);
  g_default = new orvo::SmartReference<orvo::MaterialResource>(orvo::createMaterial("Default", nullptr, true));
  return 0;
}

namespace {

void readArchive(const uint8_t* p_data, size_t p_size) {
  orvo::MemoryReadStream stream(p_data, int64_t(p_size));
  orvo::AlembicReader reader;
  if (!reader.openFile(stream, "fuzz.abc", UINT32_MAX)) return;
  for (uint32_t i = 0; i < reader.nodeCount(); ++i) {
    for (float t : {-1.0f, 0.0f, 0.5f, 1e9f}) {
      float matrix[16], earlier = 0.0f, later = 0.0f;
      reader.getWorldTransformAtTime(int32_t(i), t, matrix);
      reader.getTweenSampleTimes(int32_t(i), t, earlier, later);
    }
    const orvo::AlembicNode* node = reader.node(i);
    if (node->polyMesh.valid()) {
      orvo::abc::MeshSample sample;
      node->polyMesh.getSchema().get(sample, orvo::abc::ISampleSelector::nearest(0.5));
      std::vector<float> values;
      node->polyMesh.getSchema().getNormalsParam().getExpanded(values);
      node->polyMesh.getSchema().getUVsParam().getExpanded(values);
      orvo::AlembicMeshWrapper wrapper;
      if (wrapper.initMesh(&reader, int32_t(i), 0.5f)) {
        orvo::SharedBufferData data;
        orvo::AlembicMeshConverter::loadAndIndexMeshData(wrapper, data, 1.0f, true, false);
      }
    }
    if (node->faceSet.valid()) {
      std::vector<int32_t> faces;
      node->faceSet.getSchema().get(faces);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  readArchive(p_data, p_size);
  orvo::evictUnusedResources(orvo::RESOURCE_MATERIAL);
  return 0;
}
