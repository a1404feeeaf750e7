// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scene/objectpanelbuilders.h"

#include <map>

namespace orvo {

namespace {

// Keeps the builders in a function-local static map, which is constructed on first use and so
// exists however early a registration comes.
std::map<uint32_t, ObjectPanelBuilder>& builders() {
  static std::map<uint32_t, ObjectPanelBuilder> table;
  return table;
}

}  // namespace

void registerObjectPanelBuilder(uint32_t p_typeCode, const ObjectPanelBuilder& p_builder) {
  if (p_builder)
    builders()[p_typeCode] = p_builder;
  else
    builders().erase(p_typeCode);
}

const ObjectPanelBuilder* findObjectPanelBuilder(uint32_t p_typeCode) {
  auto it = builders().find(p_typeCode);
  // Map nodes stay put, so the pointer survives other registrations until this entry is erased.
  return it == builders().end() ? nullptr : &it->second;
}

}  // namespace orvo
