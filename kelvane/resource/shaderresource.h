// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Shader resources: shader programs as the application asks for them, by stage files and
// defines, shared through the resource cache and compiled in the background.
//
//   getShaderResource ── key in the resource cache? ──yes──> shared program
//        │ no
//        v
//   reload: assemble each stage's text (shaderdefines.h), put the GPU library's prologue in
//           front (the complete text), take code from the compiled-shader cache or queue the
//           text for compiling; one ShaderCompileJob on the default job queue
//        │
//   waitForShader (first use, main thread): wait for the job, store freshly compiled code in
//           the compiled-shader cache (a program reloaded or dropped before its first use stores
//           its code then), link the cpr::Shader. A program whose compile or link
//           failed leaves the resource cache, so the next request starts over.
//
// Start-up: while the program holds back compiles (holdDeferredShaderCompiles), a program asked
// for inside a DeferredShaderCompiles scope (renderers of passes the first frame does not draw)
// keeps its job unqueued, so it does not take cores from the programs the first frame waits
// for; the job runs on the waiting thread when the program is first waited for, or is queued
// when the hold ends (after the first present).
//
// States: compiling (job pending or held), ready (no job, success), failed (no job, no success).
// Main thread only, except the job's compile step, which touches only the job's own records.
// The job queue holds its own reference on a queued job, so a reload or the destruction of
// the resource never frees a job under a worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/job.h"
#include "resource/resource.h"
#include "resource/shadercompilercache.h"
#include "resource/shaderdefines.h"
#include "cpr/shader.h"
#include "cpr/shadercode.h"

namespace orvo {

class ShaderCompileJob : public Job {
 public:
  // Creates each filled-in stage's code in stage order, stopping at the first failure; sets
  // success when all were created.
  void run() override;

  cpr::ShaderCodeDesc descs[SHADER_STAGE_COUNT];
  std::string sourceNames[SHADER_STAGE_COUNT];
  cpr::ShaderCode codes[SHADER_STAGE_COUNT];
  // The complete texts of stages compiled from source (the descriptions point into them);
  // empty for stages whose code came from the compiled-shader cache.
  std::string sources[SHADER_STAGE_COUNT];
  // The cached code of the other stages, kept alive while the job needs it.
  SmartReference<ShaderCompilerCache::Entry> cached[SHADER_STAGE_COUNT];
  uint32_t count = 0;
  bool success = false;
  bool stored = false;  // its freshly compiled stages went into the compiled-shader cache (main thread)
};

// What the last reload did with one stage.
struct ShaderStageRecord {
  bool present = false;
  bool fromCache = false;  // the code came from the compiled-shader cache
  uint64_t cacheHash = 0;  // the hash of the complete text
};

class ShaderResource : public Resource {
 public:
  ShaderResource() = default;
  ~ShaderResource() override;

  uint32_t typeCode() const override { return RESOURCE_SHADER; }
  // Assembles the stages and starts a compile job; false when a stage file cannot be read or no
  // stage is present.
  bool reload() override;
  // Finishes a pending compile (waiting for it) and links the shader; whether it is usable.
  // Cheap once done.
  bool waitForShader();
  // True when no compile is pending or its job has finished; never blocks.
  bool isCompileDone() const;
  // Queues the compile of a program the start-up hold keeps back, for a caller that finds it
  // will draw it after all; nothing for a program not held.
  void releaseHold();
  // Stores the code of a finished (with p_wait: pending) compile in the compiled-shader cache
  // without linking it; false while the compile is still running.
  bool storeFinishedCompile(bool p_wait);

  cpr::Shader& shader() { return m_shader; }
  const ShaderDefines& defines() const { return m_defines; }
  const std::string& stageFile(uint32_t p_stage) const { return m_files[p_stage]; }
  const ShaderStageRecord& stageRecord(uint32_t p_stage) const { return m_records[p_stage]; }

 private:
  friend SmartReference<ShaderResource> getShaderResource(const std::string (&)[SHADER_STAGE_COUNT],
                                                          const ShaderDefines&);

  cpr::Shader m_shader;
  ShaderDefines m_defines;
  std::string m_files[SHADER_STAGE_COUNT];
  SmartReference<ShaderCompileJob> m_job;
  bool m_success = false;
  bool m_held = false;  // the job is built but not queued (start-up hold)
  ShaderStageRecord m_records[SHADER_STAGE_COUNT];

  // Queues the held job (main thread); the caller takes the resource out of the held set.
  void queueHeldJob();

  friend void holdDeferredShaderCompiles(bool);
};

// While one lives (main thread; scopes nest), programs asked for are deferred ones: under the
// start-up hold their compiles wait (see above); otherwise the scope changes nothing.
class DeferredShaderCompiles {
 public:
  DeferredShaderCompiles();
  ~DeferredShaderCompiles();
  DeferredShaderCompiles(const DeferredShaderCompiles&) = delete;
  DeferredShaderCompiles& operator=(const DeferredShaderCompiles&) = delete;
};

// Turns the start-up hold on or off (main thread). Turning it off queues every held compile.
void holdDeferredShaderCompiles(bool p_hold);
// Programs whose compile is held now.
size_t heldShaderCompileCount();

// The shared program of these stage files (empty = stage absent) and defines; empty when a
// stage file cannot be read or no stage is given.
SmartReference<ShaderResource> getShaderResource(const std::string (&p_files)[SHADER_STAGE_COUNT],
                                                 const ShaderDefines& p_defines);
SmartReference<ShaderResource> getShaderResource(const std::string& p_vertexFile, const std::string& p_fragmentFile,
                                                 const ShaderDefines& p_defines = ShaderDefines());
SmartReference<ShaderResource> getShaderResource(const std::string& p_computeFile,
                                                 const ShaderDefines& p_defines = ShaderDefines());

// Starts building the shader compiler's process-wide tables on the default job queue, so that
// the first compiles do not build them while the others wait (cpr::prepareShaderCompiler).
void startPreparingShaderCompiler();

// Puts the code of every finished compile that is not yet in the compiled-shader cache there,
// so a program asked for but not yet used is not compiled again by the next run; with p_wait,
// waits for the pending compiles first (before the process leaves). Main thread.
void storeFinishedShaderCompiles(bool p_wait);

// The text the compiler gets for a stage text: the GPU library's prologue for this device in
// front of it. It is the key of the compiled-shader cache.
std::string completeShaderStageText(uint32_t p_stage, const std::string& p_stageText);

}  // namespace orvo
