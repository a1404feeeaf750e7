// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz target of the mesh blocks: the input is a stream of meshes, read one after the other as
// a mesh file is (and, from its start again, skipped as a scene reader passes over a cached
// mesh). Every mesh read is written back.
#include <cstddef>
#include <cstdint>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "fuzzsupport.h"
#include "mesh/modelloader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  orvo::MemoryReadStream in(p_data, int64_t(p_size));
  orvo::Serializer reader(&in);
  orvo::MemoryWriteStream out(0, 4096);
  orvo::Serializer writer(&out);
  while (in.tell() < in.size()) {
    const int64_t at = in.tell();
    orvo::SmartReference<orvo::Mesh> mesh = orvo::ModelLoader::readMesh(reader);
    if (!mesh || in.tell() == at) break;
    orvo::ModelLoader::writeMesh(writer, mesh);
  }
  in.seek(0);
  while (in.tell() < in.size()) {
    const int64_t at = in.tell();
    orvo::ModelLoader::skipMesh(reader);
    if (in.tell() == at) break;
  }
  return 0;
}
