// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The serializer form of a brush: "BRSH" (tip flags, tip texture, projection, smoothing,
// symmetry with the mirror plane, stencil), "moresym" (the radial plane and its preset), then one
// "BRPM" per parameter. Old data may lack "haswarp" (eight "BRPM" blocks, Warp kept) and
// "twoSyms" (no "moresym", the radial plane kept).
#include "paint/brushsettings.h"

#include "resource/texturereference.h"

namespace orvo {

namespace {

// Stores a brush as a run of named serializer blocks and reads it back. writeChunks puts the flags
// hasTex, hasStncl, haswarp and twoSyms into the first block, and readChunks uses them to decide
// which textures to load, whether to look for the radial plane's block and how many parameter
// blocks to expect. Both methods walk tip.params in array order, and the two orders have to match.
void addByte(Serializer::WriteBlock& r_block, const char* p_name, uint8_t p_value) { r_block.addBytes(p_name, &p_value, 1); }

// A one-byte field into a byte; kept when absent.
void readByte(Serializer::ReadBlock& p_block, const char* p_name, uint8_t& r_value) {
  uint8_t value = r_value;
  if (p_block.readBlockBytes(p_name, &value, 1)) r_value = value;
}

// A 0/1 field into a byte flag; kept when absent.
void readFlag(Serializer::ReadBlock& p_block, const char* p_name, uint8_t& r_value) {
  bool value = r_value != 0;
  if (p_block.readBlockBool(p_name, &value)) r_value = value ? 1 : 0;
}

// A string field bounded by the field itself: a length that runs past it reads as empty (the
// serializer logs the size error).
void readText(Serializer::ReadBlock& p_block, const char* p_name, std::string& r_text) {
  if (!p_block.findField(p_name)) return;
  std::string text;
  r_text = p_block.readBlockString(p_name, &text) ? text : std::string();
}

// An empty text, as a missing or oversized reference field leaves behind, gives a null reference
// and starts no load.
SmartReference<TextureResource> loadTexture(const std::string& p_text) {
  if (p_text.empty()) return SmartReference<TextureResource>();
  cpr::TextureDesc desc;
  uint32_t flags = TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH;
  return loadTextureReferenceNow(p_text, desc, flags, nullptr);
}

}  // namespace

// Goes on to the later blocks even when one fails, and returns true only if all of them succeeded.
bool BrushSettings::writeChunks(Serializer& p_serializer) const {
  bool ok = true;
  {
    Serializer::WriteBlock block("BRSH", p_serializer);
    block.addString("name", tip.name);
    addByte(block, "shape", uint8_t(tip.shape));
    block.addBool("dir", tip.directional != 0);
    block.addBool("adaptFlo", tip.adaptiveFlow != 0);
    block.addBool("pixel", tip.pixelMode != 0);
    // Always true here, because the loop at the end writes all BRUSH_PARAM_COUNT blocks;
    // readChunks expects one fewer without it.
    block.addBool("haswarp", true);
    block.addBool("hasTex", bool(tip.tipTexture));
    // Contrast and the sequence flag go out only with a texture, matching the reader, which looks
    // for them only when hasTex is set.
    if (tip.tipTexture) {
      block.addString("tex", tip.tipTexture->writeReference(false));
      block.addFloat("texCtrst", tip.texContrast);
      block.addBool("texSeq", tip.texSequential != 0);
    }
    block.addI32("texFrms", tip.texFrames);
    addByte(block, "projMode", projection.mode);
    addByte(block, "sizeMode", projection.sizeSpace);
    block.addFloat("falloff", projection.falloff);
    block.addFloat("maxAngle", projection.maxAngle);
    block.addBool("distComp", projection.distortionCompensation != 0);
    block.addBool("occl", projection.occlusion != 0);
    addByte(block, "refnorm", projection.refNormal);
    addByte(block, "testnorm", projection.testNormal);
    block.addBool("onemesh", projection.contiguousOnly != 0);
    block.addI32("laziness", lazy.laziness);
    block.addBool("symEnabl", symmetry.enabled != 0);
    block.addI32("symType", symmetry.mode);
    block.addI32("symCount", symmetry.count);
    block.addBool("twoSyms", true);
    XForm mirror = symmetry.mirrorPlane;
    mirror.write(block);
    block.addI32("axisprst", symmetry.mirrorAxis);
    block.addU64("objectID", symmetry.objectId);
    block.addBool("hasStncl", bool(stencil.texture));
    if (stencil.texture) block.addString("stntex", stencil.texture->writeReference(false));
    block.addFloat("stenTU", stencil.scaleU);
    block.addFloat("stenTV", stencil.scaleV);
    block.addFloat("stenOX", stencil.offsetX);
    block.addFloat("stenOY", stencil.offsetY);
    block.addFloat("stenRot", stencil.rotation);
    block.addBool("stenRep", stencil.repeat != 0);
    block.addBool("stenInv", stencil.invert != 0);
    block.addFloat("stenFade", stencil.fade);
    block.addBool("stenable", stencil.enabled != 0);
    block.addFloat("stenBlur", stencil.blur);
    block.addFloat("stenBrit", stencil.brightness);
    block.addFloat("stenCont", stencil.contrast);
    ok = block.finish() && ok;
  }
  {
    Serializer::WriteBlock block("moresym", p_serializer);
    XForm radial = symmetry.radialPlane;
    radial.write(block);
    // Same field name as the mirror plane's preset in "BRSH"; the block it sits in tells the two
    // apart.
    block.addI32("axisprst", symmetry.radialAxis);
    ok = block.finish() && ok;
  }
  // writeChunk stands left of && so that it runs for each parameter even after a failure; the
  // other way round, the first failure would skip the remaining blocks.
  for (const BrushParam& param : tip.params) ok = param.writeChunk(p_serializer) && ok;
  return ok;
}

void BrushSettings::readChunks(Serializer& p_serializer) {
  bool hasWarp = false;
  {
    Serializer::ReadBlock block("BRSH", p_serializer);
    if (block.found()) {
      readText(block, "name", tip.name);
      // Starts at 0 and not at the current shape, so a missing field resets the shape, unlike the
      // flags below. The field is one byte while tip.shape is wider, hence the local.
      uint8_t shape = 0;
      block.readBlockBytes("shape", &shape, 1);
      tip.shape = shape;
      readFlag(block, "dir", tip.directional);
      readFlag(block, "adaptFlo", tip.adaptiveFlow);
      readFlag(block, "pixel", tip.pixelMode);
      bool hasTex = false;
      block.readBlockBool("hasTex", &hasTex);
      // Without the flag, the texture, its contrast and its sequence flag stay as the brush held
      // them, so a reused brush would keep its earlier texture.
      if (hasTex) {
        std::string text;
        readText(block, "tex", text);
        if (p_serializer.context == 0) text = upgradeTipTextureReference(text);
        tip.tipTexture = loadTexture(text);
        // A texture stored without a contrast gets 1, not the contrast this brush had before.
        tip.texContrast = 1.0f;
        block.readBlockFloat("texCtrst", &tip.texContrast);
        readFlag(block, "texSeq", tip.texSequential);
      }
      tip.texFrames = 1;
      block.readBlockI32("texFrms", &tip.texFrames);
      // Starting from the defaults makes missing projection fields read as defaults, for example
      // falloff 0.7 and angle 90, instead of what this brush had.
      projection = BrushProjection();
      readByte(block, "projMode", projection.mode);
      readByte(block, "sizeMode", projection.sizeSpace);
      block.readBlockFloat("falloff", &projection.falloff);
      block.readBlockFloat("maxAngle", &projection.maxAngle);
      readFlag(block, "distComp", projection.distortionCompensation);
      readFlag(block, "occl", projection.occlusion);
      readByte(block, "refnorm", projection.refNormal);
      readByte(block, "testnorm", projection.testNormal);
      readFlag(block, "onemesh", projection.contiguousOnly);
      block.readBlockBool("haswarp", &hasWarp);
      readFlag(block, "symEnabl", symmetry.enabled);
      int32_t mode = symmetry.mode;
      // A number that is neither mirror nor radial is dropped and the present mode stays.
      if (block.readBlockI32("symType", &mode) && (mode == SYMMETRY_MIRROR || mode == SYMMETRY_RADIAL)) symmetry.mode = mode;
      block.readBlockI32("symCount", &symmetry.count);
      bool twoSyms = false;
      block.readBlockBool("twoSyms", &twoSyms);
      symmetry.mirrorPlane.read(block);
      block.readBlockI32("axisprst", &symmetry.mirrorAxis);
      block.readBlockU64("objectID", &symmetry.objectId);
      // The reset has to come before the read, so that the stored laziness is what remains.
      lazy.reset();
      block.readBlockI32("laziness", &lazy.laziness);
      // The defaults go in before hasStncl is looked at, so a brush stored without a stencil drops
      // any stencil texture it held, unlike the tip texture above.
      stencil = BrushStencilSettings();
      bool hasStencil = false;
      block.readBlockBool("hasStncl", &hasStencil);
      if (hasStencil) {
        std::string text;
        readText(block, "stntex", text);
        // The stencil's reference is used as stored, without the upgrade the tip texture's gets
        // when the context is 0.
        stencil.texture = loadTexture(text);
      }
      block.readBlockFloat("stenTU", &stencil.scaleU);
      block.readBlockFloat("stenTV", &stencil.scaleV);
      block.readBlockFloat("stenOX", &stencil.offsetX);
      block.readBlockFloat("stenOY", &stencil.offsetY);
      block.readBlockFloat("stenRot", &stencil.rotation);
      block.readBlockBool("stenRep", &stencil.repeat);
      block.readBlockBool("stenInv", &stencil.invert);
      block.readBlockFloat("stenFade", &stencil.fade);
      block.readBlockBool("stenable", &stencil.enabled);
      block.readBlockFloat("stenBlur", &stencil.blur);
      block.readBlockFloat("stenBrit", &stencil.brightness);
      block.readBlockFloat("stenCont", &stencil.contrast);
      if (twoSyms) {
        Serializer::ReadBlock more("moresym", p_serializer);
        if (more.found()) {
          symmetry.radialPlane.read(more);
          more.readBlockI32("axisprst", &symmetry.radialAxis);
        }
      }
    }
  }
  // If "BRSH" was not found, hasWarp is still false, so one block fewer is read here too. With
  // nine parameters that means indices 0 to 7, and the last one stays as it was.
  const int32_t blocks = hasWarp ? BRUSH_PARAM_COUNT : BRUSH_PARAM_COUNT - 1;
  for (int32_t i = 0; i < blocks; ++i) tip.params[i].readChunk(p_serializer);
}

}  // namespace orvo
