// The shader prologue: the HLSL macros put in front of every shader stage compiled from
// source. Their names are the contract between the shader files under "data/shader" and the
// library (how a stage declares inputs, outputs, textures, buffers and its entry point); the
// expansions are this platform's (SPIR-V through glslang's HLSL front end):
// - varyings carry explicit locations ([[vk::location(n)]]) so that stages link by their
//   VARYINGn/ATTRIBn number, not by declaration order; patch constants use 16 + n;
// - the hull stage's patch-constant function is a wrapper that returns the structure, which
//   is the form glslang accepts, and the hull entry carries no [maxtessfactor];
// - global (bindless) resources and acceleration structures are not declared: this platform
//   reports neither, and shaders using them fail to compile on purpose.
//
// The prologue depends only on the stage and on what the device reports, so it is the same
// for every shader of one stage on one device.
#pragma once

#include <cstdint>
#include <string>

namespace cpr {

// What the prologue's device lines depend on.
struct ShaderPrologueDevice {
  const char* adapterName = "";  // the adapter description; chooses the vendor line
  bool geometryShaderSupport = false;
  bool tessellationSupport = false;
};

// The vendor line for an adapter description: a case-sensitive search for "NVIDIA", then
// "AMD", then "Intel" or "INTEL"; anything else (an empty text too) is the unknown vendor.
const char* shaderVendorLine(const char* p_adapterName);

// The whole prologue for stage p_type (0 vertex .. 5 compute), ending with a newline. Stages
// of 6 and above get the common part only.
std::string buildShaderPrologue(uint16_t p_type, const ShaderPrologueDevice& p_device);

// The prologue followed by p_source: the text that is compiled.
std::string buildProloguedSource(uint16_t p_type, const ShaderPrologueDevice& p_device, const char* p_source);

}  // namespace cpr
