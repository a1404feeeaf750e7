// A group of uniforms a layer shader reads: whether it changes anything, and binding it onto
// the current shader. Stages are value members of a LayerRenderPass and are never deleted
// through this interface.
#pragma once

namespace orvo {

class ShaderStage {
 public:
  virtual bool isActive() const = 0;
  virtual void bind() const = 0;

 protected:
  ~ShaderStage() = default;
};

}  // namespace orvo
