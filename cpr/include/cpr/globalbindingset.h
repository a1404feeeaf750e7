// cpr::GlobalBindingSet: the global resources (textures, buffers, top-level acceleration
// structures created "global") one piece of work touches. Binding the set pins all of them
// (residency never evicts them) and brings buffers and textures into the shader-readable
// state until the set is unbound; the set's counted references keep them alive even when the
// objects are destroyed meanwhile.
//
// Only resources created global can be listed, and on this platform only devices that report
// global binding in the platform record create global resources. The software driver reports
// none, so no set with entries can pass its check there.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace cpr {

class AccelerationStructure;
struct GlobalBindingSetRefs;
class Buffer;
class Texture;

struct GlobalBindingSetDesc {
  const AccelerationStructure* const* accelerationStructures = nullptr;
  uint32_t accelerationStructureCount = 0;
  const Buffer* const* buffers = nullptr;
  uint32_t bufferCount = 0;
  const Texture* const* textures = nullptr;
  uint32_t textureCount = 0;

  bool valid(bool p_report) const;
};

class GlobalBindingSet {
 public:
  GlobalBindingSet();
  ~GlobalBindingSet();
  GlobalBindingSet(GlobalBindingSet&& p_other) noexcept;
  GlobalBindingSet& operator=(GlobalBindingSet&& p_other) noexcept;
  GlobalBindingSet(const GlobalBindingSet&) = delete;
  GlobalBindingSet& operator=(const GlobalBindingSet&) = delete;

  bool create(const GlobalBindingSetDesc& p_desc);
  // Pins every resource and makes buffers and textures shader-readable on the current command
  // list; reports "global binding set is already bound" when it is.
  void bind();
  // Unpins what bind pinned; nothing when the set is not bound.
  void unbind();
  void destroy();
  // True when the set holds at least one reference.
  bool valid() const;
  bool isBound() const { return m_bound; }

 private:
  std::unique_ptr<GlobalBindingSetRefs> m_refs;  // the counted references, never null
  bool m_bound = false;
};

}  // namespace cpr
