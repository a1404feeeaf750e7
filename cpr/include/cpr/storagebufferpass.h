// cpr::StorageBufferPass: a compute pipeline of the caller's own SPIR-V over one storage buffer
// (binding 0 of set 0), for tests and tools that run a small shader on the library's device
// outside the render state (the shader's parameters, states and outputs play no part).
//
// Life cycle: create -> dispatch any number of times -> release (or destroy with the object).
// The pass holds a counted reference to the buffer's memory, so the buffer may be destroyed
// first. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cpr {

class Buffer;
struct StorageBufferPassState;

class StorageBufferPass {
 public:
  StorageBufferPass();
  ~StorageBufferPass();
  StorageBufferPass(const StorageBufferPass&) = delete;
  StorageBufferPass& operator=(const StorageBufferPass&) = delete;

  // p_code is SPIR-V of p_codeSize bytes with the entry point "main"; the shader sees the first
  // p_range bytes of p_buffer (0: all of it), which must be a valid buffer. False when the
  // pipeline cannot be made; what was made is released.
  bool create(const uint32_t* p_code, size_t p_codeSize, const Buffer& p_buffer, uint64_t p_range = 0);
  // Records p_groups work groups on the current command list, after bringing the buffer into
  // the shader-writable state. Nothing when the pass was not created.
  void dispatch(uint32_t p_groups);
  // The pipeline and its layouts go once the GPU has finished with them.
  void release();
  bool valid() const;

 private:
  std::unique_ptr<StorageBufferPassState> m_state;
};

}  // namespace cpr
