// Acceleration structures: the device record says beforehand that the software driver has no
// ray tracing, and creating one fails with the check's message so that callers fall back.
#include <gtest/gtest.h>

#include "cpr/accelerationstructure.h"
#include "gpufixture.h"

namespace {

class AccelerationStructureTest : public cprtest::GpuTest {};

// Stands in for a buffer object: the checks only look at whether one is given.
const cpr::Buffer* someBuffer() { return reinterpret_cast<const cpr::Buffer*>(&someBuffer); }

// The geometry is well formed, so the missing device support is the one thing left to refuse. Both
// the description check and create report it.
TEST_F(AccelerationStructureTest, UnsupportedDeviceRefusesEveryStructure) {
  const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  ASSERT_FALSE(info.rayTracingSupport) << "the software driver has no ray tracing";
  EXPECT_FALSE(info.globalBindingSupport);

  cpr::AccelerationStructure bottom;
  cpr::AccelerationStructureGeometry geometry;
  geometry.vertexBuffer = someBuffer();
  geometry.vertexCount = 3;
  geometry.vertexStride = 12;
  cpr::AccelerationStructureDesc desc;
  desc.type = cpr::ACCELERATION_STRUCTURE_BOTTOM_LEVEL;
  desc.elementCount = 1;
  desc.elements = &geometry;
  EXPECT_FALSE(bottom.create(desc));
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message, "acceleration structures are not supported on this device");
  EXPECT_EQ(callback.reports[0].function, "cpr::AccelerationStructureDesc::valid");
  EXPECT_EQ(callback.reports[1].message, "invalid acceleration structure descriptor");
  // False asks for the answer without a report, which keeps the captured list at two.
  EXPECT_FALSE(bottom.valid(false));
  EXPECT_EQ(bottom.getGlobalIndex(), -1);
  EXPECT_FALSE(bottom.isBuilt());

  callback.reports.clear();
  cpr::AccelerationStructure copy;
  // The source was never created, so there is nothing to copy and a single report says so.
  EXPECT_FALSE(copy.copyFrom(bottom, true));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "acceleration structure copy failed");
}

// The description's checks in their order, as a device with ray tracing but without global
// binding would run them.
TEST_F(AccelerationStructureTest, DescriptionChecks) {
  // This is the library's own record, not a copy, so the changes below are seen by the checks and
  // by later tests unless they are undone.
  cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  // Puts the ray tracing flag back when the test function is left, including the early return of a
  // failed assertion.
  struct Restore {
    cpr::PlatformInfo& info;
    bool rayTracing;
    ~Restore() { info.rayTracingSupport = rayTracing; }
  } restore{info, info.rayTracingSupport};
  info.rayTracingSupport = true;

  cpr::AccelerationStructureGeometry good;
  good.vertexBuffer = someBuffer();
  good.vertexCount = 3;
  // Has an index buffer and a count but keeps the default index format, which is not acceptable
  // once indices are given.
  cpr::AccelerationStructureGeometry indexedWithoutFormat = good;
  indexedWithoutFormat.indexBuffer = someBuffer();
  indexedWithoutFormat.indexCount = 3;
  cpr::AccelerationStructureGeometry badVertexFormat = good;
  badVertexFormat.vertexFormat = 14;
  cpr::AccelerationStructureInstance noBottom{};
  // Elements are untyped because the type decides how they are read: type 0 takes instances and
  // type 1 takes geometries. A null message marks the case that must pass.
  struct Case {
    uint8_t type;
    uint32_t count;
    const void* elements;
    bool global;
    const char* message;
  } cases[] = {
      {2, 1, &good, false, "invalid acceleration structure type"},
      {1, 0, &good, false, "invalid acceleration structure element count (must be nonzero)"},
      {1, 1, &badVertexFormat, false, "invalid acceleration structure geometry vertex data"},
      {1, 1, &indexedWithoutFormat, false, "invalid acceleration structure geometry index data"},
      {0, 1, &noBottom, false, "invalid acceleration structure instance data"},
      {1, 1, &good, true, "global resource binding is not supported on this device"},
      {1, 1, &good, false, nullptr},
  };
  // The row with a global bottom level is stopped by the missing device support, so the rule that
  // limits global structures to the top level needs the separate check further down.
  for (const Case& c : cases) {
    callback.reports.clear();
    cpr::AccelerationStructureDesc desc;
    desc.type = c.type;
    desc.elementCount = c.count;
    desc.elements = c.elements;
    desc.global = c.global;
    EXPECT_EQ(desc.valid(true), c.message == nullptr) << (c.message ? c.message : "valid");
    if (c.message) {
      ASSERT_EQ(callback.reports.size(), 1u) << c.message;
      EXPECT_EQ(callback.reports[0].message, c.message);
    } else {
      EXPECT_TRUE(callback.reports.empty());
    }
  }

  // A global bottom level is refused after the global-binding check.
  info.globalBindingSupport = true;
  callback.reports.clear();
  cpr::AccelerationStructureDesc desc;
  desc.type = cpr::ACCELERATION_STRUCTURE_BOTTOM_LEVEL;
  desc.elementCount = 1;
  desc.elements = &good;
  desc.global = true;
  EXPECT_FALSE(desc.valid(true));
  // The guard above covers ray tracing alone, so this flag is reset by hand, and before the
  // assertion, which could otherwise leave the test with the flag still set.
  info.globalBindingSupport = false;
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "only top level acceleration structures can be global");
}

}  // namespace
