#pragma once
// Loading an effect from the blocks a file would hold for it, for the effects' tests.
#include <cstdint>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "layers/effect.h"

namespace effecttest {

// Reads into r_effect an "EfBase" block (no hashes, UID 77) and then the block p_block holding
// the fields p_fields(block) adds.
template <class FIELDS>
void readBlock(orvo::Effect& r_effect, const char* p_block, FIELDS p_fields) {
  orvo::MemoryWriteStream out(4096, 4096);
  {
    orvo::Serializer writer(&out);
    orvo::Serializer::WriteBlock base("EfBase", writer);
    base.addI32("numHash", 0);
    base.addU64("UID", 77);
    base.finish();
    orvo::Serializer::WriteBlock block(p_block, writer);
    p_fields(block);
    block.finish();
  }
  orvo::MemoryReadStream in(out.data(), int64_t(out.size()));
  orvo::Serializer reader(&in);
  r_effect.deserialize(reader);
}

}  // namespace effecttest
