// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/shaderresource.h"

#include <iterator>
#include <set>

#include "core/earlysubmit.h"
#include "core/jobqueue.h"
#include "cpr/platforminfo.h"
#include "cpr/render.h"
#include "cpr/shaderprologue.h"

namespace orvo {

void ShaderCompileJob::run() {
  success = false;
  for (uint32_t i = 0; i < count; ++i)
    if (!codes[i].create(descs[i])) return;
  success = true;
}

std::string completeShaderStageText(uint32_t p_stage, const std::string& p_stageText) {
  const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  cpr::ShaderPrologueDevice device;
  device.adapterName = info.adapterName;
  device.geometryShaderSupport = info.geometryShaderSupport;
  device.tessellationSupport = info.tessellationSupport;
  return cpr::buildProloguedSource(uint16_t(p_stage), device, p_stageText.c_str());
}

namespace {

// The resources whose compile job has not been waited for (main thread).
std::set<ShaderResource*>& shaderPendingResources() {
  static std::set<ShaderResource*>* s_pending = new std::set<ShaderResource*>;  // process lifetime
  return *s_pending;
}

// The start-up hold and the scopes open now, and the resources whose job is held (main thread).
bool g_holdDeferred = false;
int g_deferredScopes = 0;
std::set<ShaderResource*>& shaderHeldResources() {
  static std::set<ShaderResource*>* s_held = new std::set<ShaderResource*>;  // process lifetime
  return *s_held;
}

class PrepareCompilerJob : public Job {
 public:
  void run() override { cpr::prepareShaderCompiler(); }
};

// Freshly compiled stages of a successful job go into the compiled-shader cache, once.
void storeCompiledStages(ShaderCompileJob& r_job) {
  if (!r_job.success || r_job.stored) return;
  r_job.stored = true;
  for (uint32_t i = 0; i < r_job.count; ++i) {
    if (r_job.sources[i].empty()) continue;
    ShaderCompilerCache::store(r_job.sources[i].c_str(), r_job.codes[i].getAssembly(), r_job.codes[i].getAssemblySize());
  }
}

}  // namespace

ShaderResource::~ShaderResource() {
  // A queued job keeps itself alive through the queue's reference; waiting here keeps the
  // compile's diagnostics from outliving the program that asked for them. A program compiled
  // but never used is still kept in the compiled-shader cache, so the next run does not compile
  // it again.
  if (m_job) {
    m_job->wait();
    storeCompiledStages(*m_job);
  }
  shaderPendingResources().erase(this);
  if (m_held) shaderHeldResources().erase(this);
}

bool ShaderResource::reload() {
  if (m_job) {
    m_job->wait();
    storeCompiledStages(*m_job);
  }
  shaderPendingResources().erase(this);
  if (m_held) shaderHeldResources().erase(this);
  m_held = false;
  m_job = new ShaderCompileJob;
  m_success = false;
  ShaderCompileJob& job = *m_job;
  for (ShaderStageRecord& record : m_records) record = ShaderStageRecord();

  for (uint32_t stage = 0; stage < SHADER_STAGE_COUNT; ++stage) {
    if (m_files[stage].empty()) continue;
    std::string stageText;
    if (!assembleShaderStage(m_files[stage], stage, m_defines, stageText)) {
      m_job = nullptr;
      return false;
    }
    std::string complete = completeShaderStageText(stage, stageText);
    ShaderStageRecord& record = m_records[stage];
    record.present = true;
    record.cacheHash = ShaderCompilerCache::hashKey(complete.c_str());
    const uint32_t slot = job.count++;
    cpr::ShaderCodeDesc& desc = job.descs[slot];
    desc.type = uint16_t(stage);
    if (SmartReference<ShaderCompilerCache::Entry> entry = ShaderCompilerCache::load(complete.c_str())) {
      record.fromCache = true;
      job.cached[slot] = entry;
      desc.assembly = entry->data;
      desc.assemblySize = entry->size;
      desc.sourceName = "";
      desc.options.trustedAssembly = true;
    } else {
      job.sources[slot] = std::move(complete);
      job.sourceNames[slot] = m_files[stage];
      desc.source = job.sources[slot].c_str();
      desc.sourceName = job.sourceNames[slot].c_str();
      desc.options.retainAssembly = true;
      desc.options.includePrologue = false;
    }
  }
  if (job.count == 0) {
    m_job = nullptr;
    return false;
  }
  if (g_holdDeferred && g_deferredScopes > 0) {
    m_held = true;
    shaderHeldResources().insert(this);
    return true;
  }
  defaultJobQueue().submit(m_job);
  shaderPendingResources().insert(this);
  return true;
}

DeferredShaderCompiles::DeferredShaderCompiles() { ++g_deferredScopes; }
DeferredShaderCompiles::~DeferredShaderCompiles() { --g_deferredScopes; }

void holdDeferredShaderCompiles(bool p_hold) {
  g_holdDeferred = p_hold;
  if (p_hold) return;
  std::set<ShaderResource*>& held = shaderHeldResources();
  for (ShaderResource* resource : held) resource->queueHeldJob();
  held.clear();
}

void ShaderResource::queueHeldJob() {
  m_held = false;
  defaultJobQueue().submit(m_job);
  shaderPendingResources().insert(this);
}

void ShaderResource::releaseHold() {
  if (!m_held) return;
  shaderHeldResources().erase(this);
  queueHeldJob();
}

void startPreparingShaderCompiler() { defaultJobQueue().submit(SmartReference<Job>(new PrepareCompilerJob)); }

size_t heldShaderCompileCount() { return shaderHeldResources().size(); }

void storeFinishedShaderCompiles(bool p_wait) {
  // A stored compile leaves the set: the frames after it do not look at it again.
  std::set<ShaderResource*>& pending = shaderPendingResources();
  for (auto it = pending.begin(); it != pending.end();)
    it = (*it)->storeFinishedCompile(p_wait) ? pending.erase(it) : std::next(it);
}

bool ShaderResource::storeFinishedCompile(bool p_wait) {
  if (!m_job || m_held) return true;
  if (!p_wait && !m_job->isDone()) return false;
  m_job->wait();
  storeCompiledStages(*m_job);
  return true;
}

bool ShaderResource::isCompileDone() const { return !m_job || (!m_held && m_job->isDone()); }

bool ShaderResource::waitForShader() {
  if (!m_job) return m_success;
  SmartReference<ShaderResource> self(this);  // leaving the cache below must not end us
  SmartReference<ShaderCompileJob> job = std::move(m_job);
  shaderPendingResources().erase(this);
  // The device works on what was recorded so far while this thread waits for the compile.
  if (m_held || !job->isDone()) submitRecordedWorkEarly();
  if (m_held) {
    // Never queued: compiled here, on the waiting thread.
    m_held = false;
    shaderHeldResources().erase(this);
    job->run();
  } else {
    // A program waited for does not queue behind the compiles asked for before it.
    defaultJobQueue().runPending(job.get());
  }
  job->wait();
  m_success = job->success;
  storeCompiledStages(*job);
  if (m_success) {
    m_shader.setRetainParameters(true);
    m_success = m_shader.create(job->codes, job->count);
  }
  if (!m_success) releaseResource(this);
  return m_success;
}

SmartReference<ShaderResource> getShaderResource(const std::string (&p_files)[SHADER_STAGE_COUNT],
                                                 const ShaderDefines& p_defines) {
  const std::string key = shaderResourceKey(p_files, p_defines);
  if (Resource* cached = findResource(key.c_str())) {
    if (cached->typeCode() == RESOURCE_SHADER) return SmartReference<ShaderResource>(static_cast<ShaderResource*>(cached));
  }
  SmartReference<ShaderResource> resource = new ShaderResource;
  resource->m_defines = p_defines;
  for (uint32_t i = 0; i < SHADER_STAGE_COUNT; ++i) resource->m_files[i] = p_files[i];
  if (!resource->reload()) return nullptr;
  registerResource(resource.get(), key.c_str());
  return resource;
}

SmartReference<ShaderResource> getShaderResource(const std::string& p_vertexFile, const std::string& p_fragmentFile,
                                                 const ShaderDefines& p_defines) {
  const std::string files[SHADER_STAGE_COUNT] = {p_vertexFile, "", "", "", p_fragmentFile, ""};
  return getShaderResource(files, p_defines);
}

SmartReference<ShaderResource> getShaderResource(const std::string& p_computeFile, const ShaderDefines& p_defines) {
  const std::string files[SHADER_STAGE_COUNT] = {"", "", "", "", "", p_computeFile};
  return getShaderResource(files, p_defines);
}

}  // namespace orvo
