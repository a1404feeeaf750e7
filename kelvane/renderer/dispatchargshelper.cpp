// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/dispatchargshelper.h"

#include <mutex>

#include "cpr/render.h"
#include "resource/shaderdefines.h"

namespace orvo {

namespace {

// A function-local static is initialised exactly once even when several threads arrive together,
// and it exists before the first helper needs it, whatever the order of static construction.
std::mutex& programMutex() {
  static std::mutex mutex;
  return mutex;
}

SmartReference<ShaderResource> dispatchProgram(bool p_calcArgs, bool p_clear) {
  ShaderDefines defines;
  if (p_calcArgs) defines.addDefine({"DISPATCH_CALCARGS_OP", "", ""});
  if (p_clear) defines.addDefine({"DISPATCH_CLEAR_OP", "", ""});
  return getShaderResource("data/shader/common/dispatch.comp", defines);
}

}  // namespace

DispatchArgsHelper::DispatchArgsHelper() {
  // The cache hands out the one program of each define set; the lock keeps two first users
  // from compiling twice.
  std::lock_guard<std::mutex> lock(programMutex());
  // The slot order is the one program() selects by: calc-args, clear, both.
  m_programs[0] = dispatchProgram(true, false);
  m_programs[1] = dispatchProgram(false, true);
  m_programs[2] = dispatchProgram(true, true);
}

void DispatchArgsHelper::setGroupSize(uint32_t p_x, uint32_t p_y, uint32_t p_z) {
  m_groupSize[0] = p_x;
  m_groupSize[1] = p_y;
  m_groupSize[2] = p_z;
}

ShaderResource* DispatchArgsHelper::program() const {
  // Word 0 is a valid offset, so the sign decides whether an operation is on, not a test for zero.
  const bool count = m_countOffset >= 0;
  const bool clear = m_clearOffset >= 0;
  if (count && clear) return m_programs[2].get();
  if (count) return m_programs[0].get();
  if (clear) return m_programs[1].get();
  return nullptr;
}

void DispatchArgsHelper::run(cpr::Output* p_output, int64_t p_layer) {
  ShaderResource* shader = program();
  // Leaving here keeps the current output and shader untouched.
  if (!shader || !shader->waitForShader()) return;
  cpr::Render::setOutput(p_output, p_layer);
  cpr::Render::setShader(&shader->shader());
  // Each group of uniforms is set under the same condition that chose a program with that
  // operation compiled in, so both tests must stay in step with program().
  if (m_countOffset >= 0) {
    const int32_t size[3] = {int32_t(m_groupSize[0]), int32_t(m_groupSize[1]), int32_t(m_groupSize[2])};
    cpr::Render::setInt3Array("uGroupSize", size, 1);
    cpr::Render::setInt("uCountArgsOffset", m_countOffset);
  }
  if (m_clearOffset >= 0) {
    cpr::Render::setInt("uClearOffset", m_clearOffset);
    cpr::Render::setInt("uClearCount", int32_t(m_clearCount));
  }
  cpr::Render::dispatch(1, 1, 1);
}

}  // namespace orvo
