// The set-up the export benchmarks share: a device, a scene holding the 1M-triangle grid (each
// quad a polygon of its two triangles when asked) and a scratch folder for the written files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "common/benchgridscene.h"
#include "core/log.h"
#include "cpr/render.h"
#include "mesh/mesh.h"
#include "resource/resource.h"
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

  // After the run: GPU objects go before the device, then the named scratch files ("/name") and
  // the folder.
  void finish(std::initializer_list<const char*> p_files) {
    scene = nullptr;
    orvo::releaseAllResources();
    if (device.device) {
      cpr::Render::finish(0);
      platform::destroyGraphicsDevice(device);
    }
    for (const char* name : p_files) std::remove((folder + name).c_str());
    if (!folder.empty()) std::remove(folder.c_str());
  }
};
