// The GPU device for one kvtool verb of the resource areas (res, sky, bc gpu-compress): the
// machine's Vulkan device with the GPU library on it, library reports printed to standard
// error, optionally under the Khronos validation layer (any message fails the verb), and the
// compiled-shader cache opened in the per-user folder for this device.
//
// The program reads its data files ("data/shader/...") relative to its working folder, which
// the application makes the folder beside its executable. kvtool does the same with the source
// tree's folder when it is started somewhere without a "data" folder: verbs pass their file
// arguments through dataSafePath first, so that they keep pointing at the same files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "error.h"
#include "kvtool.h"
#include "render.h"
#include "resource/resource.h"
#include "resource/shadercompilercache.h"
#include "resource/shadervariantset.h"
#include "vulkandevice/vulkandevice.h"

namespace kvtool {

// True when the working folder has no "data/shader" folder and the session moves to the source
// tree's.
inline bool needsDataFolder() { return ::access("data/shader", F_OK) != 0; }

// The path unchanged, or absolute when the session is going to change the working folder.
inline std::string dataSafePath(const std::string& p_path) {
  if (p_path.empty() || p_path[0] == '/' || !needsDataFolder()) return p_path;
  char folder[4096];
  if (!::getcwd(folder, sizeof(folder))) return p_path;
  return std::string(folder) + "/" + p_path;
}

class GpuSession : public cpr::Callback {
 public:
  // Log lines go to standard error so that standard output carries only results.
  explicit GpuSession(const Args& p_args) {
    for (const std::string& arg : p_args)
      if (arg == "--validate") m_validate = true;
    orvo::setLogConsole(stderr, false);
    if (needsDataFolder() && ::chdir(KV_DATA_ROOT) != 0)
      std::fprintf(stderr, "kvtool: the data folder %s/data cannot be used\n", KV_DATA_ROOT);
    cpr::setCallback(this);
    platform::VulkanDeviceOptions options;
    options.validation = m_validate;
    platform::resetValidationMessageCount();
    m_open = platform::createGraphicsDevice(options, m_device);
    if (m_open) orvo::ShaderCompilerCache::init(orvo::compiledShaderCacheName().c_str());
  }
  ~GpuSession() override { close(); }
  GpuSession(const GpuSession&) = delete;
  GpuSession& operator=(const GpuSession&) = delete;

  bool isOpen() const { return m_open; }

  // Finishes the GPU work and shuts the device down; false when the validation layer spoke.
  bool close() {
    if (!m_open) return true;
    releaseCachedResources();
    orvo::releaseAverager();
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(m_device);
    cpr::setCallback(nullptr);
    m_open = false;
    if (m_validate && platform::validationMessageCount() != 0) {
      std::fprintf(stderr, "kvtool: %u validation messages\n", platform::validationMessageCount());
      return false;
    }
    return true;
  }

  void error(const cpr::ErrorReport& p_report) override {
    if (p_report.plain)
      std::fprintf(stderr, "%s\n", p_report.message);
    else
      std::fprintf(stderr, "CPR Error (%s line %i):\n%s\n", p_report.function, p_report.line, p_report.message);
    ++reports;
  }

  uint32_t reports = 0;

 private:
  // GPU objects held by cached resources go before the device does.
  static void releaseCachedResources() {
    std::vector<std::string> names;
    orvo::SmartReference<orvo::ResourceCacheIterator> it;
    const char* name = nullptr;
    while (orvo::nextResource(it, &name)) names.push_back(name);
    it = nullptr;
    for (const std::string& n : names) orvo::releaseResourceByName(n.c_str());
  }

  platform::VulkanDevice m_device;
  bool m_validate = false;
  bool m_open = false;
};

}  // namespace kvtool
