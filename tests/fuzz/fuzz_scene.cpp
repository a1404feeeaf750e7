// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz target of the scene stream in one stream mode (KV_FUZZ_STREAM_MODE: 0 scene files, 1 undo
// snapshots): the input is read into one scene kept for the run, as opening a file or stepping
// the undo history does, and whatever was read is written again.
#include <cstddef>
#include <cstdint>

#include "bake/bakersceneobject.h"
#include "core/eventqueue.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "fuzzdevice.h"
#include "fuzzsupport.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  kvfuzz::openDevice();
  // The baker's object kinds, as the program registers them, so their blocks are read.
  orvo::registerBakeObjectKinds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  static orvo::Scene* scene = new orvo::Scene(true);  // kept for the run, as the editor keeps its scene
  orvo::MemoryReadStream in(p_data, int64_t(p_size));
  orvo::Serializer reader(&in, KV_FUZZ_STREAM_MODE);
  scene->read(reader, nullptr);
  orvo::MemoryWriteStream out(0, 1 << 16);
  orvo::Serializer writer(&out, KV_FUZZ_STREAM_MODE);
  scene->write(writer);
  orvo::discardEvents();
  return 0;
}
