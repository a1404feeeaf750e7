// Splitting a package's gathered resources into kept ones and asset-library names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/libraryresourcefilter.h"

using namespace orvo;

namespace {

class NamedResource : public Resource {
 public:
  uint32_t typeCode() const override { return 0x54534554; }
};

// A resource named without entering the cache (renaming holds a reference of its own).
SmartReference<Resource> named(const char* p_name) {
  // The object gets an owner before the rename, so the reference that renaming holds is not the
  // only one on it.
  SmartReference<Resource> resource(new NamedResource);
  // A null name leaves the resource as constructed, while "" still goes through the rename; the
  // test below covers both.
  if (p_name) renameResource(resource.get(), p_name);
  return resource;
}

}  // namespace

TEST(LibraryResourceFilter, SplitsKeptAndLibraryNames) {
  SmartReference<Resource> a = named("/tmp/a.png");
  SmartReference<Resource> b(named("/tmp/b.png"));
  SmartReference<Resource> lib(named("%RUDIDIDUVEV%/a.png"));
  SmartReference<Resource> lib2(named("%RUDIDIDUVEV%/a.png"));  // other resource, same name
  SmartReference<Resource> unnamed(named(nullptr));
  SmartReference<Resource> empty(named(""));

  // The list mixes a repeat of a, a null reference, two library resources sharing a name, and the
  // unnamed and empty cases.
  std::vector<SmartReference<Resource>> list = {a, lib, nullptr, b, a, unnamed, lib2, empty};
  std::vector<std::string> library = {"%RUDIDIDUVEV%/old.png"};
  filterLibraryResources(list, &library);
  EXPECT_EQ(list, (std::vector<SmartReference<Resource>>{a, b}));
  // Names are appended after what the vector already held, and lib and lib2 add one name between
  // them although they are different objects.
  EXPECT_EQ(library, (std::vector<std::string>{"%RUDIDIDUVEV%/old.png", "%RUDIDIDUVEV%/a.png"}));

  std::vector<SmartReference<Resource>> noLibraryList = {lib, b, b};
  filterLibraryResources(noLibraryList, nullptr);
  // With no vector for the names, lib is still removed and the second b is still dropped.
  EXPECT_EQ(noLibraryList, (std::vector<SmartReference<Resource>>{b}));

  PackageEntry x{"x.ktx"}, y{"%RUDIDIDUVEV%/y"}, blank{""};
  std::vector<const PackageEntry*> entries = {&x, nullptr, &y, &x, &blank, &y};
  std::vector<std::string> names;
  filterLibraryEntries(entries, &names);
  EXPECT_EQ(entries, (std::vector<const PackageEntry*>{&x}));
  EXPECT_EQ(names, (std::vector<std::string>{"%RUDIDIDUVEV%/y"}));

  std::vector<SmartReference<Resource>> gathered;
  // A null material adds nothing to the list.
  collectMaterialTextures(nullptr, gathered);
  EXPECT_TRUE(gathered.empty());
}
