// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz target of texture projects in the scene stream: the input is read as a scene file into one
// scene kept for the run, with the texture-project object kind and the layer effects registered so
// that a project's options, input maps, export preset, selection image and layer tree are read,
// and whatever was read is written again.
#include <cstddef>
#include <cstdint>

#include "core/eventqueue.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "effects/effectclasses.h"
#include "fuzzdevice.h"
#include "fuzzsupport.h"
#include "layers/paintersceneobject.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  kvfuzz::openDevice();
  orvo::registerLayerObjectKinds();
  orvo::registerEffectClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  static orvo::Scene* scene = new orvo::Scene(true);  // kept for the run, as the editor keeps its scene
  orvo::MemoryReadStream in(p_data, int64_t(p_size));
  orvo::Serializer reader(&in, 0);
  scene->read(reader, nullptr);
  orvo::MemoryWriteStream out(0, 1 << 16);
  orvo::Serializer writer(&out, 0);
  scene->write(writer);
  orvo::discardEvents();
  return 0;
}
