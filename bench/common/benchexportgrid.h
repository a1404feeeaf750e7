// The set-up the export benchmarks share: a device, a scene holding the 1M-triangle grid (each
// quad a polygon of its two triangles when asked) and a scratch folder for the written files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/benchgridscene.h"
#include "core/log.h"
#include "mesh/mesh.h"
#include "vulkandevice/vulkandevice.h"

struct ExportGridBench {
  platform::VulkanDevice device;
  orvo::SmartReference<orvo::Scene> scene;
  orvo::MeshSceneObject* grid = nullptr;
  std::string folder;
  bool ready = false;

  // p_side x p_side vertices; the folder is "/tmp/bench-TAG-XXXXXX".
  ExportGridBench(uint32_t p_side, bool p_quadPolygons, const char* p_tag) {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    grid = addBenchGrid(*scene, p_side);
    if (!grid) return;
    if (p_quadPolygons) {
      const uint32_t quads = (p_side - 1) * (p_side - 1);
      grid->mesh->polyGroups.resize(quads);
      for (uint32_t q = 0; q < quads; ++q) grid->mesh->polyGroups[q] = {q * 6, 2};
    }
    std::string pattern = std::string("/tmp/bench-") + p_tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    folder = pattern;
    ready = true;
  }
};
