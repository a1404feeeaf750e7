// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint: the paint effect's stored tool palette and stroke records, and the split of a
// package's resources into kept ones and asset-library names.
//   paint palette write SPEC.json OUT.blk   SPEC {"slots": [{"brush": {...}, "mask": N}, ...], "active": N}
//   paint palette read IN.blk [--active N]  -> slot=I mask=0xXXXXXX brush=0xHASH (three), active=N
//   paint strokes read IN.blk               -> one "record ..." line per stroke group, records=N
//   paint libfilter NAME...                 ("-" a null entry; a name twice is the same resource)
//                                           -> kept=A,B and library=X,Y
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "core/json.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "kvtool.h"
#include "paint/libraryresourcefilter.h"
#include "paint/paintstrokerecord.h"
#include "paint/painttoolpalette.h"

namespace {

// Reads the file in binary mode so that no byte is translated on the way in. An empty file gives
// true with an empty string; false means that the file did not open or that the stream went bad
// while reading.
bool readWhole(const std::string& p_path, std::string& r_bytes) {
  std::ifstream in(p_path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  r_bytes = out.str();
  return !in.bad();
}

// Builds the palette in memory from the JSON and writes the file last, so a bad slot or a failed
// serialization returns before OUT.blk is opened. The arguments still carry both verb words, which
// puts SPEC at index 2 and OUT at index 3.
int paletteWrite(const kvtool::Args& p_args) {
  if (p_args.size() != 4) return kvtool::fail("paint palette write: use 'paint palette write SPEC.json OUT.blk'");
  std::string text;
  if (!readWhole(p_args[2], text)) return kvtool::fail("paint palette write: cannot read '" + p_args[2] + "'");
  cJSON* root = cJSON_Parse(text.c_str());
  if (!root) return kvtool::fail("paint palette write: '" + p_args[2] + "' is not JSON");
  orvo::SmartReference<orvo::JSONRef> document(new orvo::JSONRef(root));
  const cJSON* slots = cJSON_GetObjectItemCaseSensitive(root, "slots");
  // A missing "slots" passes this test: cJSON_ArrayForEach then runs zero times and the palette
  // keeps its default slots.
  if (!cJSON_IsObject(root) || (slots && !cJSON_IsArray(slots)))
    return kvtool::fail("paint palette write: 'slots' must be an array");
  orvo::PaintToolPalette palette;
  int index = 0;
  const cJSON* slot = nullptr;
  cJSON_ArrayForEach(slot, slots) {
    // The bound is tested before slots[index] is touched, so a fourth entry, at index 3, ends the
    // command instead of writing past the array.
    if (index >= orvo::PaintToolPalette::SLOTS) return kvtool::fail("paint palette write: more than 3 slots");
    const cJSON* brush = cJSON_GetObjectItemCaseSensitive(slot, "brush");
    if (brush && !palette.slots[index].brush.fromJSON(orvo::JSONNode(document, const_cast<cJSON*>(brush))))
      return kvtool::fail("paint palette write: slot " + std::to_string(index) + " holds no brush object");
    const cJSON* mask = cJSON_GetObjectItemCaseSensitive(slot, "mask");
    if (mask) {
      // The range is tested on valuedouble because cJSON's valueint saturates at INT_MAX, while a
      // mask may use all 32 bits. 4294967295 is accepted and becomes 0xFFFFFFFF; a fraction is cut
      // off by the cast, so 5.7 gives 5.
      if (!cJSON_IsNumber(mask) || mask->valuedouble < 0 || mask->valuedouble > 4294967295.0)
        return kvtool::fail("paint palette write: slot " + std::to_string(index) + " has a bad mask");
      palette.slots[index].channelMask = uint32_t(mask->valuedouble);
    }
    // Counts a slot even if it had neither "brush" nor "mask", so an empty object {} skips a
    // position and leaves that slot at its defaults.
    ++index;
  }
  const cJSON* active = cJSON_GetObjectItemCaseSensitive(root, "active");
  if (cJSON_IsNumber(active)) palette.activeSlot = active->valueint;
  orvo::MemoryWriteStream stream(4096, 4096);
  orvo::Serializer serializer(&stream);
  if (!orvo::PaintToolPalette::write(palette, serializer)) return kvtool::fail("paint palette write: writing failed");
  if (!kvtool::writeOutput(p_args[3], stream.data(), size_t(stream.size())))
    return kvtool::fail("paint palette write: cannot write '" + p_args[3] + "'");
  std::printf("wrote %s\n", p_args[3].c_str());
  return 0;
}

int paletteRead(const kvtool::Args& p_args) {
  if (p_args.size() < 3) return kvtool::fail("paint palette read: use 'paint palette read IN.blk [--active N]'");
  orvo::PaintToolPalette palette;
  std::string value;
  // The requested slot goes into the palette before read() runs, so the active= line at the end
  // shows what the read leaves of a value that was already there.
  if (kvtool::option(p_args, "--active", value)) {
    long long n = 0;
    // The value is parsed as long long and compared with the int32 limits before the cast;
    // 2147483648 is refused here rather than wrapping to a negative slot.
    if (!kvtool::parseInt(value, n) || n < INT32_MIN || n > INT32_MAX)
      return kvtool::fail("paint palette read: --active needs a whole number");
    palette.activeSlot = int32_t(n);
  }
  std::string bytes;
  if (!readWhole(p_args[2], bytes)) return kvtool::fail("paint palette read: cannot read '" + p_args[2] + "'");
  orvo::MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
  orvo::Serializer serializer(&stream);
  orvo::PaintToolPalette::read(palette, serializer);
  for (int i = 0; i < orvo::PaintToolPalette::SLOTS; ++i)
    std::printf("slot=%d mask=0x%06" PRIX32 " brush=0x%016" PRIx64 "\n", i, palette.slots[i].channelMask,
                palette.slots[i].brush.hash());
  std::printf("active=%d\n", palette.activeSlot);
  return 0;
}

int strokesRead(const kvtool::Args& p_args) {
  if (p_args.size() != 3 || p_args[1] != "read") return kvtool::fail("paint strokes: use 'paint strokes read IN.blk'");
  std::string bytes;
  if (!readWhole(p_args[2], bytes)) return kvtool::fail("paint strokes read: cannot read '" + p_args[2] + "'");
  orvo::MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
  orvo::Serializer serializer(&stream);
  int records = 0;
  for (;;) {
    orvo::PaintStrokeRecord record;
    bool found = false;
    // Two outcomes end the loop. A false return is a damaged record and fails the command, though
    // the lines of earlier records are already printed; a true return with found still false is
    // the normal end of the data.
    if (!orvo::PaintStrokeRecord::read(record, serializer, &found))
      return kvtool::fail("paint strokes read: a stroke record announces more points than it holds");
    if (!found) break;
    ++records;
    // A record without points prints first=0,0, the same as one that starts at the UV origin;
    // points=0 tells the two apart. Nine significant digits are enough to recover a float exactly.
    float u = record.points.empty() ? 0.0f : record.points[0].uv.x;
    float v = record.points.empty() ? 0.0f : record.points[0].uv.y;
    std::printf("record points=%zu erase=%d value=%.9g seed=%" PRIu32 " vp=%d mat=%d first=%.9g,%.9g\n",
                record.points.size(), record.erase ? 1 : 0, double(record.value), record.seed,
                record.vpStroke ? 1 : 0, record.material.material() ? 1 : 0, double(u), double(v));
  }
  std::printf("records=%d\n", records);
  return 0;
}

class NamedEntry : public orvo::Resource {
 public:
  uint32_t typeCode() const override { return 0x4B454954; }  // "TIEK": a stand-in kind for the verb
};

// Turns the names into a list of resource handles, lets filterLibraryResources() shorten that list
// in place and collect the library names, then prints both.
int libFilter(const kvtool::Args& p_args) {
  if (p_args.size() < 2) return kvtool::fail("paint libfilter: use 'paint libfilter NAME...' ('-' a null entry)");
  std::map<std::string, orvo::SmartReference<orvo::Resource>> byName;
  std::vector<orvo::SmartReference<orvo::Resource>> list;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "-") {
      list.push_back(nullptr);
      continue;
    }
    // operator[] inserts a null handle for a name seen for the first time, and that null triggers
    // the creation below. For "A B A" the list gets three handles but just two resources, the
    // first and third being the same pointer.
    orvo::SmartReference<orvo::Resource>& entry = byName[p_args[i]];
    if (!entry) {
      entry = orvo::SmartReference<orvo::Resource>(new NamedEntry);
      orvo::renameResource(entry.get(), p_args[i].c_str());
    }
    list.push_back(entry);
  }
  std::vector<std::string> library;
  orvo::filterLibraryResources(list, &library);
  std::printf("kept=");
  // The entries are dereferenced without a test, so this relies on the filter having removed the
  // null handles that "-" put in.
  for (size_t i = 0; i < list.size(); ++i) std::printf("%s%s", i ? "," : "", list[i]->name());
  std::printf("\nlibrary=");
  for (size_t i = 0; i < library.size(); ++i) std::printf("%s%s", i ? "," : "", library[i].c_str());
  std::printf("\n");
  return 0;
}

}  // namespace

// Called by the paint area's dispatch for these verbs.
int runPaintData(const kvtool::Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "palette") {
    if (p_args.size() >= 2 && p_args[1] == "write") return paletteWrite(p_args);
    if (p_args.size() >= 2 && p_args[1] == "read") return paletteRead(p_args);
    return kvtool::fail("paint palette: use 'paint palette write|read ...'");
  }
  if (verb == "strokes") return strokesRead(p_args);
  return libFilter(p_args);
}
