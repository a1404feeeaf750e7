// The scene stream: scene files (stream mode 0), undo snapshots (mode 1) and the object
// payloads of copy, paste and duplicate.
//
//   "SHeader", "TimeData", "SMatList", "SMat"..., "SMatGrp" + "SMatGrpM"..., "SMatAnms",
//   "SMatAnm" + material animator data..., "SObjList", then the root object depth first:
//   "SObjHdr", the object's own blocks ("SObject", animator data, its kind's block), "SChilds",
//   its children.
//
// Reading never lets one part of the stream take another's blocks: the header part is read in
// a window that ends at "SObjList", each object's own reads in a window that ends at its
// "SChilds" (or the next "SObjHdr"), and a block that is not found leaves the reader where the
// search began. Counts from the file drive loops only while the blocks they count are there.
// A stream that ends inside the scene (a block cut short, no object list, an object without its
// child list, fewer children than announced) reads as damaged: what was read stays, and the
// reader says what is missing and how much was recovered.
// An object header or child list whose own header is damaged is read from its one field, and
// object headers that follow the end of the tree (a child count that was damaged ended it too
// early) are read as further objects of the scene: such a stream is damaged too, but no object
// it still holds is lost.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>

#include "anim/keyframesequence.h"
#include "material/materialanimator.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "cpr/render.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/externalsceneobject.h"
#include "scene/backdropsceneobject.h"
#include "scene/fogsceneobject.h"
#include "scene/history.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/rendersceneobject.h"
#include <map>

#include "scene/scene.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/skyboxsceneobject.h"
#include "scene/turntablesceneobject.h"
#include "scene/undosummary.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr uint64_t kObjectHeader = serializerName("SObjHdr");
constexpr uint64_t kChildren = serializerName("SChilds");
constexpr uint64_t kObjectList = serializerName("SObjList");
constexpr uint64_t kHeader = serializerName("SHeader");
constexpr uint64_t kTypeField = serializerName("typeID");
constexpr uint64_t kCountField = serializerName("count");
// Deeper trees are neither read nor written: reading a tree costs time with the square of its
// depth, and a hostile file must not stall the program. Imported models nest a few thousand
// levels at most.
constexpr uint32_t kMaxObjectDepth = 10000;

// A stream that ends early and may leave out one stretch of its base (a damaged block that was
// stepped over): reads, sizes and searches stop at the end given, and the bytes from p_holeAt to
// p_holeEnd are not there (the bytes after them follow the bytes before them).
class StreamWindow : public Stream {
 public:
  StreamWindow(Stream* p_base, int64_t p_end, int64_t p_holeAt = -1, int64_t p_holeEnd = -1)
      : m_base(p_base), m_end(std::min(p_end, p_base->size())) {
    if (p_holeAt >= 0 && p_holeAt < p_holeEnd && p_holeEnd <= m_end) {
      m_holeAt = p_holeAt;
      m_gap = p_holeEnd - p_holeAt;
    }
  }

  bool isOpen() const override { return m_base->isOpen(); }
  int64_t read(void* p_destination, int64_t p_count) override {
    char* to = static_cast<char*>(p_destination);
    int64_t done = 0;
    while (done < p_count) {
      const int64_t at = m_base->tell();
      if (m_gap && at == m_holeAt) {
        if (!m_base->seek(m_holeAt + m_gap)) break;
        continue;
      }
      const int64_t stop = m_gap && at < m_holeAt ? m_holeAt : m_end;
      const int64_t wanted = std::min(p_count - done, std::max<int64_t>(0, stop - at));
      if (wanted <= 0) break;
      const int64_t got = m_base->read(to + done, wanted);
      if (got <= 0) break;
      done += got;
      if (got < wanted) break;
    }
    return done;
  }
  int64_t write(const void*, int64_t) override { return 0; }
  int64_t size() override { return m_end - m_gap; }
  int64_t tell() override {
    const int64_t at = m_base->tell();
    return m_gap && at >= m_holeAt + m_gap ? at - m_gap : std::min(at, m_gap ? m_holeAt : at);
  }
  bool seek(int64_t p_position) override {
    if (p_position < 0 || p_position > size()) return false;
    return m_base->seek(m_gap && p_position >= m_holeAt ? p_position + m_gap : p_position);
  }

 private:
  Stream* m_base;
  int64_t m_end;
  int64_t m_holeAt = -1;
  int64_t m_gap = 0;  // bytes left out at m_holeAt; 0 for none
};

// The name of the block at the current position, without moving; 0 when there is none.
uint64_t peekBlockName(Stream* p_stream) {
  const int64_t at = p_stream->tell();
  Serializer::BlockHeader header;
  const bool ok = p_stream->read(&header, sizeof(header)) == sizeof(header);
  p_stream->seek(at);
  return ok ? header.name : 0;
}

// Bytes at the end of a stream that are no whole block: a block, or a block header, that the
// end of the stream cuts short. Or a block whose header states sizes it does not have, that a
// walk stepped over.
struct BlockCut {
  int64_t at = -1;   // where the cut block begins; -1 for none
  uint64_t name = 0;  // its name, 0 when not even its header is whole
  int64_t skippedAt = -1;   // where a damaged block that was stepped over begins; -1 for none
  int64_t resumedAt = -1;   // where the walk went on after it
  uint64_t skippedName = 0;
};

bool readHeaderAt(Stream* p_stream, int64_t p_at, Serializer::BlockHeader& r_header) {
  return p_stream->seek(p_at) && p_stream->read(&r_header, sizeof(r_header)) == sizeof(r_header);
}

// A block name as writers make them: 1 to 8 printable characters, the rest zero bytes.
bool plausibleName(uint64_t p_name) {
  bool ended = false;
  for (int i = 0; i < 8; ++i) {
    const unsigned char c = static_cast<unsigned char>(p_name >> (8 * i));
    if (c == 0) {
      if (i == 0) return false;
      ended = true;
    } else if (ended || c < 0x21 || c > 0x7e) {
      return false;
    }
  }
  return true;
}

// Whether the block at p_at is as a writer leaves it: fields with writers' names whose data lies
// inside the block's data and whose sizes add up to it (key blocks list their fields out of
// order). Blocks without fields (raw data) always are.
bool consistentBlock(Stream* p_stream, int64_t p_at, const Serializer::BlockHeader& p_header) {
  if (p_header.fieldCount == 0) return true;
  const int64_t bytes = int64_t(p_header.fieldCount) * int64_t(sizeof(Serializer::FieldHeader));
  if (p_at + int64_t(sizeof(p_header)) + bytes > p_stream->size() || !p_stream->seek(p_at + int64_t(sizeof(p_header))))
    return false;
  // The first field is read alone: most places that are no block fail on it.
  Serializer::FieldHeader first;
  if (p_stream->read(&first, sizeof(first)) != sizeof(first) || !plausibleName(first.name) ||
      uint64_t(first.offset) + first.size > p_header.dataSize)
    return false;
  std::vector<Serializer::FieldHeader> fields(p_header.fieldCount - 1);
  const int64_t rest = bytes - int64_t(sizeof(first));
  if (rest > 0 && p_stream->read(fields.data(), rest) != rest) return false;
  uint64_t offset = first.size;
  for (const Serializer::FieldHeader& field : fields) {
    if (uint64_t(field.offset) + field.size > p_header.dataSize || !plausibleName(field.name)) return false;
    offset += field.size;
  }
  return offset == p_header.dataSize;
}

// Whether whole blocks as writers leave them lead from p_at exactly to the end of the stream
// (the field headers of a block, read as block headers, lead there too at times).
// Every place a walk that failed went through is kept in r_failed, so that no walk goes the same
// way twice (a stream cut short after many small blocks costs one walk over them, not one each).
bool blocksLeadToEnd(Stream* p_stream, int64_t p_at, int64_t p_size, std::unordered_set<int64_t>& r_failed) {
  std::vector<int64_t> path;
  int64_t at = p_at;
  Serializer::BlockHeader header;
  bool ok = true;
  while (at < p_size) {
    if (r_failed.count(at) || at + int64_t(sizeof(header)) > p_size || !readHeaderAt(p_stream, at, header) ||
        !plausibleName(header.name) || !consistentBlock(p_stream, at, header)) {
      ok = false;
      break;
    }
    path.push_back(at);
    at += int64_t(sizeof(header)) + int64_t(header.fieldCount) * 16 + int64_t(header.dataSize);
  }
  if (ok && at == p_size) return true;
  r_failed.insert(path.begin(), path.end());
  return false;
}

// Where the blocks go on after a damaged block that begins at p_damaged: the first place after
// its header where a block as a writer leaves it begins and whole blocks lead from it to the end
// of the stream; -1 when there is none (the stream is cut short, or damaged again further on).
int64_t findResumption(Stream* p_stream, int64_t p_damaged, int64_t p_size) {
  constexpr int64_t kChunk = 1 << 16;
  std::vector<unsigned char> buffer;
  std::unordered_set<int64_t> failed;
  for (int64_t base = p_damaged + 16; base + 16 <= p_size; base += kChunk) {
    const int64_t length = std::min<int64_t>(kChunk + 7, p_size - base);
    buffer.resize(size_t(length));
    if (!p_stream->seek(base) || p_stream->read(buffer.data(), length) != length) return -1;
    for (int64_t i = 0; i < std::min(kChunk, length - 7); ++i) {
      uint64_t name = 0;
      std::memcpy(&name, buffer.data() + i, sizeof(name));
      if (!plausibleName(name)) continue;
      const int64_t at = base + i;
      Serializer::BlockHeader header;
      if (at + 16 > p_size || !readHeaderAt(p_stream, at, header) || !consistentBlock(p_stream, at, header) ||
          !blocksLeadToEnd(p_stream, at, p_size, failed))
        continue;
      return at;
    }
  }
  return -1;
}

// What the blocks from p_from vouch for, up to where they meet the blocks from p_other (both
// lead whole to the end): the bytes they leave to blocks without fields, which a writer's field
// headers read as block headers also make. p_from - p_damaged counts too, as bytes left out.
int64_t unvouchedBytes(Stream* p_stream, int64_t p_damaged, int64_t p_from, int64_t p_other, int64_t p_size) {
  std::unordered_set<int64_t> other;
  Serializer::BlockHeader header;
  for (int64_t at = p_other; at < p_size && readHeaderAt(p_stream, at, header);)
    other.insert(at), at += 16 + int64_t(header.fieldCount) * 16 + int64_t(header.dataSize);
  int64_t bytes = p_from - p_damaged;
  for (int64_t at = p_from; at < p_size && !other.count(at) && readHeaderAt(p_stream, at, header);) {
    const int64_t length = 16 + int64_t(header.fieldCount) * 16 + int64_t(header.dataSize);
    if (header.fieldCount == 0) bytes += length;
    at += length;
  }
  return bytes;
}

// Walks whole blocks from the current position and returns where the first block named one of
// the names begins; the end of the stream when none does. A block cut short by the end of the
// stream ends the walk too: its position is returned and described in r_cut.
// A damaged block (a flipped byte in its header or its field headers) is stepped over once,
// unless its name is one of the names: one that the end cuts short, or one whose header does
// not match its fields. It is described in r_cut and the walk goes on where the blocks after it
// begin: the first place after it from which whole blocks lead to the end, or where its sizes
// say when blocks lead from there too and vouch for more of the bytes between. The position
// does not change.
int64_t scanToBlock(Stream* p_stream, uint64_t p_first, uint64_t p_second, BlockCut& r_cut) {
  const int64_t start = p_stream->tell();
  const int64_t size = p_stream->size();
  int64_t at = start;
  r_cut = BlockCut();
  bool searched = false;
  auto stepOver = [&](int64_t p_damaged, uint64_t p_name, int64_t p_resumed) {
    r_cut.skippedAt = p_damaged;
    r_cut.resumedAt = p_resumed;
    r_cut.skippedName = p_name;
  };
  while (at < size) {
    Serializer::BlockHeader header;
    if (at + int64_t(sizeof(header)) > size || !readHeaderAt(p_stream, at, header)) {
      r_cut.at = at;
      r_cut.name = 0;
      break;
    }
    const bool wanted = header.name == p_first || (p_second && header.name == p_second);
    const int64_t next = at + int64_t(sizeof(header)) + int64_t(header.fieldCount) * 16 + int64_t(header.dataSize);
    const bool mayStep = !wanted && r_cut.skippedAt < 0 && plausibleName(header.name);
    if (next > size) {
      const int64_t resumed = mayStep ? findResumption(p_stream, at, size) : -1;
      if (resumed < 0) {
        r_cut.at = at;
        r_cut.name = header.name;
        break;
      }
      stepOver(at, header.name, resumed);
      at = resumed;
      continue;
    }
    if (wanted) {
      p_stream->seek(start);
      return at;
    }
    // One search per walk: a block that only looks odd costs one pass over the rest.
    if (mayStep && !searched && !consistentBlock(p_stream, at, header)) {
      searched = true;
      std::unordered_set<int64_t> failed;
      int64_t resumed = findResumption(p_stream, at, size);
      if (resumed != next && blocksLeadToEnd(p_stream, next, size, failed) &&
          (resumed < 0 || unvouchedBytes(p_stream, at, next, resumed, size) <
                              unvouchedBytes(p_stream, at, resumed, next, size)))
        resumed = next;
      if (resumed >= 0) {
        stepOver(at, header.name, resumed);
        at = resumed;
        continue;
      }
    }
    at = next;
  }
  p_stream->seek(start);
  return std::min(at, size);
}

// "block "NAME" at byte AT is damaged and was stepped over (bytes AT to RESUMED)".
std::string describeSkip(const BlockCut& p_cut) {
  return "block \"" + serializerNameText(p_cut.skippedName) + "\" at byte " + std::to_string(p_cut.skippedAt) +
         " is damaged and was left out (bytes " + std::to_string(p_cut.skippedAt) + " to " +
         std::to_string(p_cut.resumedAt) + ")";
}

// "it ends inside block "NAME" (byte AT of SIZE)".
std::string describeCut(const BlockCut& p_cut, int64_t p_size) {
  std::string text = p_cut.name ? "it ends inside block \"" + serializerNameText(p_cut.name) + "\""
                                : std::string("it ends inside a block header");
  return text + " (byte " + std::to_string(p_cut.at) + " of " + std::to_string(p_size) + ")";
}

// Keeps the first sign of damage.
void noteDamage(std::string& r_damage, const std::string& p_text) {
  if (r_damage.empty()) r_damage = p_text;
}

// How a small block of one 32-bit field ("SObjHdr" with its "typeID", "SChilds" with its
// "count") was found at a place.
enum class SmallBlock : uint8_t {
  NONE,      // not there
  WHOLE,     // as written: read it as any block
  REPAIRED,  // its name or stated sizes are damaged, but its field is there: r_value and r_end
};

// Writers put these blocks out as 36 bytes: the header {name, 1, 4}, the field's header
// {field, 0, 4} and the value. A block damaged in one of those parts (a flipped byte in its
// name, its sizes, its field's name or place) is still told by the others; it is taken when the
// block after those 36 bytes begins with a writer's name, or the stream ends there.
SmallBlock smallBlockAt(Stream* p_stream, int64_t p_at, uint64_t p_name, uint64_t p_field, uint32_t& r_value,
                        int64_t& r_end) {
  const int64_t size = p_stream->size();
  Serializer::BlockHeader header;
  if (p_at < 0 || p_at + int64_t(sizeof(header)) > size || !readHeaderAt(p_stream, p_at, header)) return SmallBlock::NONE;
  const int64_t next = p_at + int64_t(sizeof(header)) + int64_t(header.fieldCount) * 16 + int64_t(header.dataSize);
  // The end of the stream, a header the end cuts short (the walk reports that one), or a name.
  auto blockBeginsAt = [&](int64_t p_place) {
    Serializer::BlockHeader following;
    return p_place <= size && (p_place + int64_t(sizeof(following)) > size ||
                               (readHeaderAt(p_stream, p_place, following) && plausibleName(following.name)));
  };
  if (header.name == p_name && header.fieldCount > 0 && next <= size && consistentBlock(p_stream, p_at, header) &&
      blockBeginsAt(next))
    return SmallBlock::WHOLE;
  constexpr int64_t kBytes = 36;
  char body[20];  // the field's header and its value
  Serializer::FieldHeader field;
  if (p_at + kBytes > size || !p_stream->seek(p_at + 16) || p_stream->read(body, sizeof(body)) != sizeof(body))
    return SmallBlock::NONE;
  std::memcpy(&field, body, sizeof(field));
  // One flipped byte damages one of the four parts that say what the block is; the other three
  // still say it.
  const int agreeing = int(header.name == p_name) + int(header.fieldCount == 1 && header.dataSize == 4) +
                       int(field.name == p_field) + int(field.offset == 0 && field.size == 4);
  if (agreeing < 3 || !blockBeginsAt(p_at + kBytes)) return SmallBlock::NONE;
  std::memcpy(&r_value, body + sizeof(field), sizeof(r_value));
  r_end = p_at + kBytes;
  return SmallBlock::REPAIRED;
}

// "block "SObjHdr" at byte AT is damaged and was read from its field "typeID"".
std::string describeRepair(const char* p_block, const char* p_field, int64_t p_at) {
  return "block \"" + std::string(p_block) + "\" at byte " + std::to_string(p_at) +
         " is damaged and was read from its field \"" + p_field + "\"";
}

// Where the next object header after p_from begins whose blocks lead whole to the end of the
// stream: the objects after a damaged stretch; -1 when there is none. p_from itself counts
// when an object header begins there.
int64_t nextObjectHeader(Stream* p_stream, int64_t p_from, std::unordered_set<int64_t>& r_failed) {
  const int64_t size = p_stream->size();
  uint32_t value = 0;
  int64_t end = 0;
  if (smallBlockAt(p_stream, p_from, kObjectHeader, kTypeField, value, end) != SmallBlock::NONE)
    return p_from;
  const char name[8] = {'S', 'O', 'b', 'j', 'H', 'd', 'r', 0};
  constexpr int64_t kChunk = 1 << 16;
  std::vector<char> buffer;
  for (int64_t base = p_from + 1; base + 16 <= size; base += kChunk) {
    const int64_t length = std::min<int64_t>(kChunk + 7, size - base);
    buffer.resize(size_t(length));
    if (!p_stream->seek(base) || p_stream->read(buffer.data(), length) != length) return -1;
    for (int64_t i = 0; i + 8 <= length && i < kChunk; ++i) {
      if (std::memcmp(buffer.data() + i, name, 8) != 0) continue;
      const int64_t at = base + i;
      if (smallBlockAt(p_stream, at, kObjectHeader, kTypeField, value, end) != SmallBlock::NONE &&
          blocksLeadToEnd(p_stream, at, size, r_failed))
        return at;
    }
  }
  return -1;
}

// Turns on rewinding after a missed search for the life of the scope.
struct RewindScope {
  explicit RewindScope(Serializer& r_serializer) : serializer(r_serializer), saved(r_serializer.rewindOnMiss) {
    r_serializer.rewindOnMiss = true;
  }
  ~RewindScope() { serializer.rewindOnMiss = saved; }
  Serializer& serializer;
  bool saved;
};

// The object's child list at the current position: false when the next block is not
// "SChilds" (older streams may leave it out; the object then has no children). A list whose
// header is damaged is read from its field, and that is noted in r_damage.
bool readChildCount(Serializer& p_serializer, uint32_t& r_count, std::string& r_damage) {
  r_count = 0;
  Stream* stream = p_serializer.stream;
  const int64_t at = stream->tell();
  uint32_t stored = 0;
  int64_t end = 0;
  const SmallBlock found = smallBlockAt(stream, at, kChildren, kCountField, stored, end);
  if (found == SmallBlock::REPAIRED) {
    noteDamage(r_damage, describeRepair("SChilds", "count", at));
    r_count = stored;
    return stream->seek(end);
  }
  stream->seek(at);
  if (peekBlockName(stream) != kChildren) return false;
  Serializer::ReadBlock block("SChilds", p_serializer);
  if (block.found()) block.readBlockU32("count", &r_count);
  return block.found();
}

// The materials the stream holds: every material of the resource cache, in name order.
std::vector<MaterialResource*> cachedMaterials() {
  std::vector<MaterialResource*> materials;
  SmartReference<ResourceCacheIterator> iterator;
  while (Resource* resource = nextResource(iterator))
    if (resource->typeCode() == RESOURCE_MATERIAL) materials.push_back(static_cast<MaterialResource*>(resource));
  return materials;
}

}  // namespace

// ---- Factory ----

namespace {

std::map<uint32_t, Scene::ObjectMaker>& registeredKinds() {
  static std::map<uint32_t, Scene::ObjectMaker> kinds;
  return kinds;
}

}  // namespace

void Scene::registerObjectKind(uint32_t p_code, ObjectMaker p_maker) { registeredKinds()[p_code] = p_maker; }

SmartReference<SceneObject> Scene::createObject(uint32_t p_code) {
  // Kinds whose subsystems have not landed yet (painters) are unknown here and skipped.
  const auto registered = registeredKinds().find(p_code);
  if (registered != registeredKinds().end()) return registered->second(this);
  switch (p_code) {
    case fourCC("BDRO"): return new BackdropSceneObject(this);
    case fourCC("CAMO"): return new CameraSceneObject(this);
    case fourCC("DOCO"): return new DocumentSceneObject(this);
    case fourCC("EXTO"): return new ExternalSceneObject(this);
    case fourCC("FOGO"): return new FogSceneObject(this);
    case fourCC("GRPO"): return new GroupSceneObject(this);
    case fourCC("LITO"): return new LightSceneObject(this);
    case fourCC("MSHO"): return new MeshSceneObject(this);
    case fourCC("SMHO"): return new SubMeshSceneObject(this);
    case fourCC("RNDO"): return new RenderSceneObject(this);
    case fourCC("SCAO"): return new ShadowCatcherSceneObject(this);
    case fourCC("SKYO"): return new SkyBoxSceneObject(this);
    case fourCC("TTBL"): return new TurntableSceneObject(this);
    default: return nullptr;
  }
}

// ---- Writing ----

namespace {

// The undo history a whole-scene snapshot is being pushed to, when the serializer writes to
// one block by block: objects may then take their unchanged blocks from its previous step.
HistoryWriteStream* reusingStream(Serializer& p_serializer) {
  if (p_serializer.context != STREAM_UNDO_SNAPSHOT || p_serializer.noFlush != 0) return nullptr;
  return dynamic_cast<HistoryWriteStream*>(p_serializer.stream);
}

// The object's blocks before its children: its header, its own blocks and its child list.
bool writeObjectBlocks(Serializer& p_serializer, SceneObject& r_object) {
  bool ok = true;
  {
    Serializer::WriteBlock block("SObjHdr", p_serializer);
    block.addU32("typeID", r_object.getTypeCode());
    ok = block.finish();
  }
  ok = r_object.write(p_serializer) && ok;
  {
    Serializer::WriteBlock block("SChilds", p_serializer);
    block.addU32("count", r_object.getChildCount());
    ok = block.finish() && ok;
  }
  return ok;
}

// What a tree walk of a push reads once instead of for every object.
struct ReuseWalk {
  HistoryWriteStream& history;
  uint64_t previous;       // the previous step's serial; 0 for none
  uint64_t edits;          // animationEditCount(), read again after every object written
  bool check;              // isHistoryReuseCheckOn()
  HistoryReuseCounts& counts;
};

// Writes the object's blocks before its children, or repeats them from the history's previous
// step without serialising the object when they are unchanged: the object's kind summarises
// what its own blocks are written from (undoSummary; the header's kind is fixed by the class
// the summary is made for), and the summary, the child count and the animation edit count are
// what they were when the blocks were written. The summary is compared in place with the kept
// one. With the reuse check on, the object is written anyway and its blocks compared; a
// difference is logged and what was written now is kept.
bool writeReusingBlocks(Serializer& p_serializer, SceneObject& r_object, ReuseWalk& r_walk) {
  SceneObject::UndoBlocks& noted = r_object.undoBlocks;
  HistoryWriteStream& history = r_walk.history;
  if (r_walk.previous != 0 && noted.step == r_walk.previous) {
    UndoSummary kept(noted.summaryData(), noted.summarySize);
    if (noted.animationEdits == r_walk.edits && noted.children == r_object.getChildCount() &&
        r_object.undoSummary(kept) && kept.matches() && history.atChunkBoundary()) {
      bool same = true;
      if (r_walk.check) {
        HistoryStep written;
        written.smallBuffer = true;
        {
          HistoryWriteStream stream(&written, nullptr);
          Serializer serializer(&stream, p_serializer.context);
          writeObjectBlocks(serializer, r_object);
          stream.flush();
        }
        same = written.chunks.size() == noted.count && history.previousHolds(written, noted.first);
        if (!same) {
          ++r_walk.counts.mismatched;
          logError("Undo history: object \"%s\" changed without the change being noticed; its blocks are written again",
                   r_object.name.c_str());
        }
      }
      const size_t first = history.chunkCount();
      if (same && history.repeatPrevious(noted.first, noted.count, noted.bytes)) {
        noted.step = history.stepSerial();
        noted.first = first;
        ++r_walk.counts.reused;
        return true;
      }
    } else {
      ++r_walk.counts.written;
    }
  }
  const uint64_t edits = animationEditCount();
  const bool boundary = history.atChunkBoundary();
  const size_t first = history.chunkCount();
  const int64_t at = history.tell();
  const bool ok = writeObjectBlocks(p_serializer, r_object);
  r_walk.edits = animationEditCount();
  noted.step = 0;
  if (ok && boundary && history.atChunkBoundary() && edits == r_walk.edits) {
    // Taken after the write: writing may refresh what the blocks are made from (the
    // placement's matrix is built when its values moved), never what they hold.
    thread_local std::string t_summary;
    t_summary.clear();
    UndoSummary built(t_summary);
    if (r_object.undoSummary(built)) {
      noted.keepSummary(t_summary);
      noted.step = history.stepSerial();
      noted.animationEdits = edits;
      noted.bytes = uint64_t(history.tell() - at);
      noted.first = first;
      noted.count = history.chunkCount() - first;
      noted.children = r_object.getChildCount();
    }
  }
  return ok;
}

bool writeObjectTree(Serializer& p_serializer, SceneObject* p_object, ReuseWalk* p_walk) {
  if (!p_object) return true;
  bool ok = p_walk ? writeReusingBlocks(p_serializer, *p_object, *p_walk) : writeObjectBlocks(p_serializer, *p_object);
  const std::vector<SmartReference<SceneObject>>& children = p_object->getChildren();
  for (size_t i = 0; i < children.size(); ++i) {
    // Objects lie apart on the heap: the fields and notes of the sibling after next are
    // fetched meanwhile, and the animator of the next one (its pointer fetched a step ago).
    if (p_walk && i + 2 < children.size()) {
      const SceneObject* ahead = children[i + 2].get();
      const char* notes = reinterpret_cast<const char*>(&ahead->undoBlocks);
      for (size_t line = 0; line < sizeof(SceneObject::UndoBlocks); line += 64) __builtin_prefetch(notes + line);
      __builtin_prefetch(&ahead->name);
      __builtin_prefetch(&ahead->transform);
      __builtin_prefetch(reinterpret_cast<const char*>(&ahead->transform) + 64);
      __builtin_prefetch(reinterpret_cast<const char*>(&ahead->transform) + 128);
      __builtin_prefetch(&ahead->flags);
      __builtin_prefetch(ahead->getAnimatorSlot());
    }
    if (p_walk && i + 1 < children.size()) __builtin_prefetch(children[i + 1]->getAnimator());
    ok = writeObjectTree(p_serializer, children[i].get(), p_walk) && ok;
  }
  return ok;
}

}  // namespace

bool Scene::writeObject(Serializer& p_serializer, SmartReference<SceneObject> p_object) {
  HistoryWriteStream* history = reusingStream(p_serializer);
  if (!history) return writeObjectTree(p_serializer, p_object.get(), nullptr);
  ReuseWalk walk{*history, history->previousSerial(), animationEditCount(), isHistoryReuseCheckOn(),
                 historyReuseCounts()};
  return writeObjectTree(p_serializer, p_object.get(), &walk);
}

bool Scene::write(Serializer& p_serializer) {
  // A tree the reader would refuse is not written, so that a save never leaves a file that
  // cannot be opened again.
  if (root) {
    std::vector<std::pair<const SceneObject*, uint32_t>> stack{{root.get(), 0}};
    while (!stack.empty()) {
      const auto [object, depth] = stack.back();
      stack.pop_back();
      if (depth > kMaxObjectDepth) {
        logError("Scene::write - objects are nested deeper than %u levels; the scene is not written", kMaxObjectDepth);
        return false;
      }
      for (const SmartReference<SceneObject>& child : object->getChildren()) stack.push_back({child.get(), depth + 1});
    }
  }
  bool ok = true;
  {
    Serializer::WriteBlock block("SHeader", p_serializer);
    block.addI32("appVers", appVersion);
    block.addU64("IDCount", uidCounter);
    block.addBool("TimeData", true);
    block.addBool("IDClean", true);
    if (!previousPath.empty()) block.addString("pathPrev", previousPath);
    if (isAutosave || !autosaveSourcePath.empty()) block.addString(kAutosaveSourceField, autosaveSourcePath);
    ok = block.finish();
  }
  ok = timeline.write(p_serializer) && ok;

  const std::vector<MaterialResource*> materials = cachedMaterials();
  {
    Serializer::WriteBlock block("SMatList", p_serializer);
    block.addU32("matCount", uint32_t(materials.size()));
    block.addU32("grpCount", uint32_t(materialGroups.size()));
    block.addBool("animMats", true);
    ok = block.finish() && ok;
  }
  for (MaterialResource* material : materials) {
    Serializer::WriteBlock block("SMat", p_serializer);
    block.addString("name", material->name());
    block.addString("body", material->toString());
    ok = block.finish() && ok;
  }
  for (const SmartReference<MaterialGroup>& group : materialGroups) {
    {
      Serializer::WriteBlock block("SMatGrp", p_serializer);
      block.addString("name", group->name);
      block.addBool("collapse", group->collapsed);
      block.addU32("size", uint32_t(group->members().size()));
      ok = block.finish() && ok;
    }
    for (MaterialResource* member : group->members()) {
      Serializer::WriteBlock block("SMatGrpM", p_serializer);
      if (std::find(materials.begin(), materials.end(), member) != materials.end())
        block.addString("name", member->name());
      ok = block.finish() && ok;
    }
  }
  {
    Serializer::WriteBlock block("SMatAnms", p_serializer);
    block.addU32("matCount", uint32_t(materials.size()));
    ok = block.finish() && ok;
  }
  for (MaterialResource* material : materials) {
    {
      Serializer::WriteBlock block("SMatAnm", p_serializer);
      block.addString("name", material->name());
      ok = block.finish() && ok;
    }
    if (MaterialAnimator* animator = material->getAnimator()) ok = animator->write(p_serializer) && ok;
  }
  {
    Serializer::WriteBlock block("SObjList", p_serializer);
    ok = block.finish() && ok;
  }
  ok = writeObject(p_serializer, root) && ok;
  if (p_serializer.stream && !p_serializer.stream->flush()) ok = false;
  return ok;
}

// ---- Reading ----

// What reading objects found: a tree nested too deep, the first sign that the stream ends
// inside the object list, and the objects read.
struct Scene::ObjectReading {
  bool tooDeep = false;
  std::string damage;
  size_t objects = 0;
};

SmartReference<SceneObject> Scene::readObjectAt(Serializer& p_serializer, SceneObject* p_parent,
                                                 bool p_restoreUidCounter, ObjectReading& r_reading) {
  Stream* stream = p_serializer.stream;
  // The objects whose children are being read, outermost first; the walk keeps its own stack,
  // so a deep tree costs no call depth. The children of an object of an unknown kind are
  // passed over with it.
  struct Open {
    SmartReference<SceneObject> object;  // null for an object of an unknown kind
    std::string what;
    uint32_t count = 0;
    uint32_t next = 0;
  };
  std::vector<Open> open;
  SmartReference<SceneObject> first;
  // Reads the object at the current position below p_below (its header, its own blocks and its
  // child list) and opens it; false when no object header is there.
  auto readOne = [&](SceneObject* p_below, bool p_skip) -> bool {
    uint32_t code = 0;
    const int64_t headerAt = stream->tell();
    uint32_t stored = 0;
    int64_t headerEnd = 0;
    if (smallBlockAt(stream, headerAt, kObjectHeader, kTypeField, stored, headerEnd) == SmallBlock::REPAIRED) {
      noteDamage(r_reading.damage, describeRepair("SObjHdr", "typeID", headerAt));
      stream->seek(headerEnd);
      if (!p_skip) code = stored;
    } else {
      stream->seek(headerAt);
      Serializer::ReadBlock block("SObjHdr", p_serializer);
      if (!block.found()) return false;
      if (!p_skip && !block.readBlockU32("typeID", &code)) {
        // A header without its type is damaged, not of a kind this build does not know: its
        // one 4-byte field, under a damaged name, is the type.
        code = 0;
        const int64_t at = stream->tell() - 16 - 16 * int64_t(block.fieldCount()) - int64_t(block.dataSize());
        if (!block.findField("typeID") && block.fieldCount() == 1 && block.fieldHeader(0).size == 4) {
          std::memcpy(&code, block.fieldData(block.fieldHeader(0)), sizeof(code));
          noteDamage(r_reading.damage, describeRepair("SObjHdr", "typeID", at));
        } else {
          noteDamage(r_reading.damage, "block \"SObjHdr\" at byte " + std::to_string(at) +
                                           " holds no object type; the object is left out");
        }
      }
    }
    Open entry;
    int64_t end = 0;
    BlockCut cut;
    SmartReference<SceneObject> object;
    if (!p_skip) {
      const uint64_t counter = uidCounter;
      object = code ? createObject(code) : nullptr;
      if (!object) {
        logInfo("unknown object type (%c%c%c%c) found! object will be skipped.", char(code >> 24), char(code >> 16),
                char(code >> 8), char(code));
        // Kinds are named by four capital letters or digits, in this build and any other: a
        // type of other bytes is a damaged one, and the object is lost with the file damaged.
        bool named = true;
        for (int shift = 0; shift < 32; shift += 8) {
          const char c = char(code >> shift);
          named = named && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
        if (code && !named) {
          char text[16];
          std::snprintf(text, sizeof(text), "0x%08X", code);
          noteDamage(r_reading.damage, "block \"SObjHdr\" at byte " + std::to_string(headerAt) + " holds the type " +
                                           text + ", which names no kind; the object is left out");
        }
      } else if (p_restoreUidCounter) {
        uidCounter = counter;
      }
    }
    if (!object) {
      entry.what = "an object of an unknown kind";
      end = scanToBlock(stream, kChildren, kObjectHeader, cut);
      if (cut.skippedAt >= 0) noteDamage(r_reading.damage, describeSkip(cut) + " in " + entry.what);
      if (cut.at >= 0) noteDamage(r_reading.damage, describeCut(cut, stream->size()) + " of " + entry.what);
      stream->seek(end);
    } else {
      if (p_below) {
        // The object starts where the world's origin is in its parent's space, until its own
        // transform is read. A parent that has no inverse (a group scaled to 0) has no such place:
        // it starts at the parent's origin instead, with no warning about an object not yet read.
        matrix space = p_below->getWorldTransform();
        p_below->addChild(object, invertMatrix(space));
      }
      end = scanToBlock(stream, kChildren, kObjectHeader, cut);
      {
        StreamWindow window(stream, end, cut.skippedAt, cut.resumedAt);
        Serializer own(&window, p_serializer.context);
        own.rewindOnMiss = true;
        object->read(own);
      }
      ++r_reading.objects;
      entry.what = "object \"" + object->name + "\"";
      if (cut.skippedAt >= 0) noteDamage(r_reading.damage, describeSkip(cut) + " in " + entry.what);
      if (cut.at >= 0) noteDamage(r_reading.damage, describeCut(cut, stream->size()) + " of " + entry.what);
      stream->seek(end);
      object->setHidden((object->flags & SOF_HIDDEN) != 0, false);
    }
    if (open.empty()) first = object;
    if (!readChildCount(p_serializer, entry.count, r_reading.damage) && end >= stream->size())
      noteDamage(r_reading.damage, "it ends before " + entry.what + " lists its children");
    entry.object = object;
    open.push_back(std::move(entry));
    return true;
  };
  if (!readOne(p_parent, false)) return nullptr;
  while (!open.empty()) {
    const size_t top = open.size() - 1;
    if (open[top].next >= open[top].count) {
      open.pop_back();
      continue;
    }
    const uint32_t index = open[top].next++;
    const std::string child = "child " + std::to_string(index) + " of " + open[top].what;
    const int64_t at = stream->tell();
    // An object header whose own header is damaged is still one (readOne reads it from its field).
    uint32_t stored = 0;
    int64_t headerEnd = 0;
    const bool header = smallBlockAt(stream, at, kObjectHeader, kTypeField, stored, headerEnd) != SmallBlock::NONE;
    stream->seek(at);
    if (!header) {
      BlockCut cut;
      scanToBlock(stream, kObjectHeader, 0, cut);
      // The first sign of damage ends the object's child list.
      if (cut.at == at) {
        noteDamage(r_reading.damage, describeCut(cut, stream->size()) + " of " + child);
        open[top].next = open[top].count;
        continue;
      }
      if (peekBlockName(stream) != kObjectHeader) {
        noteDamage(r_reading.damage, open[top].what + " announces " + std::to_string(open[top].count) +
                                         " children, but the stream holds " + std::to_string(index));
        open[top].next = open[top].count;
        continue;
      }
    }
    if (open.size() > kMaxObjectDepth) {
      r_reading.tooDeep = true;
      return nullptr;
    }
    SceneObject* below = open[top].object.get();
    if (!readOne(below, !below) || stream->tell() == at) {
      noteDamage(r_reading.damage, "the header of " + child + " is damaged");
      open[top].next = open[top].count;
    }
  }
  return first;
}

SmartReference<SceneObject> Scene::readObject(Serializer& p_serializer, SmartReference<SceneObject> p_parent,
                                              bool p_restoreUidCounter) {
  if (!p_serializer.stream) return nullptr;
  RewindScope rewind(p_serializer);
  ObjectReading reading;
  SmartReference<SceneObject> object = readObjectAt(p_serializer, p_parent.get(), p_restoreUidCounter, reading);
  if (reading.tooDeep || !reading.damage.empty()) {
    if (reading.tooDeep)
      logError("Scene::readObject - objects are nested deeper than %u levels (invalid file?)", kMaxObjectDepth);
    else
      logError("Scene::readObject - damaged object stream: %s", reading.damage.c_str());
    if (object && p_parent) p_parent->removeChild(object.get());
    return nullptr;
  }
  return object;
}

void Scene::repairUids(SceneObject* p_start) {
  if (!p_start) return;
  std::unordered_set<uint64_t> seen;
  std::vector<SceneObject*> stack{p_start};
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    if (!seen.insert(object->uid).second) {
      logWarning("duplicate ID (%i) found for object %s, regenerating", int32_t(uint32_t(object->uid)),
                 object->name.c_str());
      object->uid = newUid();
    }
    const auto& children = object->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
  }
}

bool Scene::readHeader(Serializer& p_serializer) {
  bool idClean = false;
  {
    Serializer::ReadBlock block("SHeader", p_serializer);
    if (!block.found()) return false;
    block.readBlockI32("appVers", &appVersion);
    if (!block.readBlockU64("IDCount", &uidCounter) && !block.findField("IDCount")) uidCounter = 1000000;
    timeline.reset();
    const bool timeData = block.findField("TimeData") != nullptr;
    block.readBlockBool("IDClean", &idClean);
    block.readBlockString("pathPrev", &previousPath);
    autosaveSourcePath.clear();
    isAutosave = block.readBlockString(kAutosaveSourceField, &autosaveSourcePath);
    if (timeData) timeline.read(p_serializer);
  }
  // The uid check runs whatever "IDClean" says (a file may claim it wrongly); the flag is kept
  // for the format's sake.
  (void)idClean;
  // "pathPrev" is the resource folder an autosave was written against (the folder of the scene
  // it was made from), not a file: its relative paths name files in that very folder.
  if (!previousPath.empty() && p_serializer.context == STREAM_SCENE_FILE) {
    std::string folder = previousPath;
    if (folder.back() != '/') folder += '/';
    addSearchPath(folder.c_str());
  }
  return true;
}

int8_t Scene::readMaterials(Serializer& p_serializer, SceneReadProgress* p_progress) {
  uint32_t materialCount = 0, groupCount = 0;
  bool animated = false;
  {
    Serializer::ReadBlock block("SMatList", p_serializer);
    if (!block.found()) return 1;
    block.readBlockU32("matCount", &materialCount);
    block.readBlockU32("grpCount", &groupCount);
    block.readBlockBool("animMats", &animated);
  }
  for (uint32_t i = 0; i < materialCount; ++i) {
    Serializer::ReadBlock block("SMat", p_serializer);
    if (!block.found()) break;
    std::string name, body;
    if (block.readBlockString("name", &name)) {
      block.readBlockString("body", &body);
      // A text that makes no material (damaged, cut short, without its merge section) costs
      // the material its settings: the objects that use it show the default material. The
      // scene still opens, so the user is told which material it was.
      if (!createMaterial(name.c_str(), body.c_str(), true))
        logError("Scene::read - the material '%s' cannot be read from the scene (its text makes no material); "
                 "objects that use it show the default material",
                 name.c_str());
    }
    if (p_progress) {
      if (p_progress->isCancelled()) return -1;
      p_progress->setProgress(0.6f * float(i + 1) / float(materialCount));
    }
  }
  for (uint32_t i = 0; i < groupCount; ++i) {
    SmartReference<MaterialGroup> group(new MaterialGroup());
    uint32_t size = 0;
    {
      Serializer::ReadBlock block("SMatGrp", p_serializer);
      if (!block.found()) break;
      materialGroups.push_back(group);
      block.readBlockString("name", &group->name);
      block.readBlockBool("collapse", &group->collapsed);
      block.readBlockU32("size", &size);
    }
    for (uint32_t k = 0; k < size; ++k) {
      Serializer::ReadBlock block("SMatGrpM", p_serializer);
      if (!block.found()) break;
      std::string name;
      if (!block.readBlockString("name", &name)) continue;
      Resource* resource = findResource(name.c_str());
      if (resource && resource->typeCode() == RESOURCE_MATERIAL)
        static_cast<MaterialResource*>(resource)->setMaterialGroup(group.get());
    }
  }
  if (!animated) return 1;
  uint32_t animatedCount = 0;
  {
    Serializer::ReadBlock block("SMatAnms", p_serializer);
    if (!block.found()) return 1;
    block.readBlockU32("matCount", &animatedCount);
  }
  for (uint32_t i = 0; i < animatedCount; ++i) {
    std::string name;
    {
      Serializer::ReadBlock block("SMatAnm", p_serializer);
      if (!block.found()) break;
      if (!block.readBlockString("name", &name)) continue;
    }
    SmartReference<MaterialResource> material = createMaterial(name.c_str(), nullptr, true);
    if (material && material->getAnimator()) material->getAnimator()->read(p_serializer);
    else logError("Error reading animated materials info - %s", name.c_str());
  }
  return 1;
}

namespace {

constexpr const char* kNoHeader = "cannot find scene file header (invalid file?)";

// Logs why a scene stream is refused and hands the same text to the caller; 0, read's result
// for a stream that is no scene.
int8_t refuseScene(std::string* r_error, const std::string& p_text) {
  logError("%s", p_text.c_str());
  if (r_error) *r_error = p_text;
  return 0;
}

// Progress after a stage; false when the user cancelled.
bool progressed(SceneReadProgress* p_progress, float p_fraction) {
  if (!p_progress) return true;
  if (p_progress->isCancelled()) return false;
  p_progress->setProgress(p_fraction);
  return true;
}

}  // namespace

bool Scene::hasSceneHeader(Stream* p_stream) {
  if (!p_stream || !p_stream->isOpen()) return false;
  const int64_t start = p_stream->tell();
  BlockCut cut;
  p_stream->seek(0);
  // The first of the header and the object list, as whole blocks from the start lead to it.
  const int64_t firstAt = scanToBlock(p_stream, kHeader, kObjectList, cut);
  p_stream->seek(firstAt);
  const bool header = firstAt < p_stream->size() && peekBlockName(p_stream) == kHeader;
  p_stream->seek(start);
  return header;
}

// A stream whose objects need more memory than is left (a large scene under a memory limit)
// is refused as one that cannot be read: what was read so far goes, and the scene is left
// cleared as for a stream that is no scene.
int8_t Scene::read(Serializer& p_serializer, SceneReadProgress* p_progress, std::string* r_error) try {
  // Work still queued on the GPU may refer to objects of the scene about to be cleared.
  if (cpr::Render::isInitialized()) cpr::Render::finish();
  clear();
  readDamage.clear();
  Stream* stream = p_serializer.stream;
  if (!stream || !stream->isOpen()) return refuseScene(r_error, kNoHeader);
  RewindScope rewind(p_serializer);
  BlockCut headerCut;
  int64_t listAt = scanToBlock(stream, kObjectList, 0, headerCut);
  // The object list is an empty block that the root's header follows. One with a flipped byte
  // (its name, or sizes that are not 0) is still the block before the first object header from
  // which whole blocks lead to the end.
  int64_t objectsAt = -1;  // where the root's header begins after a damaged list; -1 for none
  {
    const int64_t start = stream->tell();
    Serializer::BlockHeader list;
    const bool whole = readHeaderAt(stream, listAt, list) && list.name == kObjectList && list.fieldCount == 0 &&
                       list.dataSize == 0;
    std::unordered_set<int64_t> failed;
    const int64_t first = whole ? -1 : nextObjectHeader(stream, start, failed);
    if (first >= start + 16 && readHeaderAt(stream, first - 16, list) &&
        int(list.name == kObjectList) + int(list.fieldCount == 0) + int(list.dataSize == 0) >= 2) {
      listAt = first - 16;
      objectsAt = first;
      if (headerCut.skippedAt >= listAt || headerCut.resumedAt > listAt) headerCut = BlockCut();
      if (headerCut.at >= listAt) headerCut.at = -1;
    }
    stream->seek(start);
  }
  {
    StreamWindow window(stream, listAt, headerCut.skippedAt, headerCut.resumedAt);
    Serializer header(&window, p_serializer.context);
    header.rewindOnMiss = true;
    if (!readHeader(header)) {
      // A header damaged in its sizes or fields was stepped over: the scene's header values
      // keep their defaults (the uid counter is set from the objects read), and the rest of
      // the stream is read as usual.
      if (headerCut.skippedName != kHeader) return refuseScene(r_error, kNoHeader);
      uidCounter = 1000000;
      timeline.reset();
      previousPath.clear();
      autosaveSourcePath.clear();
      isAutosave = false;
      timeline.read(header);
    }
    const int8_t materials = readMaterials(header, p_progress);
    if (materials < 0 || !progressed(p_progress, 0.6f)) {
      resetToDefault();
      return -1;
    }
  }
  stream->seek(listAt);
  bool listed = objectsAt >= 0;
  if (listed) {
    stream->seek(objectsAt);
  } else {
    Serializer::ReadBlock block("SObjList", p_serializer);
    listed = block.found();
  }
  // Every scene has a root: a stream without an object list was cut before it.
  ObjectReading reading;
  if (objectsAt >= 0) noteDamage(reading.damage, "block \"SObjList\" at byte " + std::to_string(listAt) + " is damaged");
  if (headerCut.skippedAt >= 0) noteDamage(reading.damage, describeSkip(headerCut) + ", before its object list");
  if (headerCut.at >= 0) noteDamage(reading.damage, describeCut(headerCut, stream->size()) + ", before its object list");
  if (!listed) noteDamage(reading.damage, "it ends before its object list");
  if (listed) {
    SmartReference<SceneObject> object = readObjectAt(p_serializer, nullptr, true, reading);
    if (reading.tooDeep) {
      object = nullptr;
      clear();
      return refuseScene(r_error, "Scene::read - objects are nested deeper than " + std::to_string(kMaxObjectDepth) +
                                      " levels (invalid file?)");
    }
    if (!object) {
      BlockCut cut;
      scanToBlock(stream, ~uint64_t(0), 0, cut);
      if (cut.at >= 0) {
        noteDamage(reading.damage, describeCut(cut, stream->size()) + ", before its first object");
      } else if (stream->tell() >= stream->size()) {
        noteDamage(reading.damage, "it ends before its first object");
      } else if (reading.damage.empty()) {
        return refuseScene(r_error, "could not read any objects out of scene file (invalid file?)");
      }
    } else {
      setRoot(object);
      // Object headers after the tree: a child count or list that was damaged ended the walk
      // before them. Each is read with its children as one more object of the scene.
      std::unordered_set<int64_t> failed;
      for (int64_t from = stream->tell(); from < stream->size();) {
        const int64_t next = nextObjectHeader(stream, from, failed);
        if (next < 0) break;
        noteDamage(reading.damage, "objects follow the end of the object tree at byte " + std::to_string(next) +
                                       " (a child count or list is damaged); they are read as objects of the scene");
        stream->seek(next);
        readObjectAt(p_serializer, root.get(), true, reading);
        if (reading.tooDeep) {
          clear();
          return refuseScene(r_error, "Scene::read - objects are nested deeper than " +
                                          std::to_string(kMaxObjectDepth) + " levels (invalid file?)");
        }
        from = std::max(stream->tell(), next + 1);
      }
      if (!progressed(p_progress, 0.9f)) {
        resetToDefault();
        return -1;
      }
    }
  }
  if (root) {
    // The counter ends above every uid read, so new objects never take a stored uid.
    std::vector<SceneObject*> stack{root.get()};
    while (!stack.empty()) {
      SceneObject* object = stack.back();
      stack.pop_back();
      uidCounter = std::max(uidCounter, object->uid);
      for (const SmartReference<SceneObject>& child : object->getChildren()) stack.push_back(child.get());
    }
    repairUids(root.get());
    std::vector<SmartReference<SceneObject>> order;
    stack.assign(1, root.get());
    while (!stack.empty()) {
      SceneObject* object = stack.back();
      stack.pop_back();
      order.push_back(object);
      const auto& children = object->getChildren();
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    }
    for (SmartReference<SceneObject>& object : order) object->readFinalize();
  }
  if (!progressed(p_progress, 1.0f)) {
    resetToDefault();
    return -1;
  }
  if (!reading.damage.empty()) {
    // What was read stays, so that the caller can show what the stream still held.
    readDamage = reading.damage + "; " +
                 (reading.objects ? std::to_string(reading.objects) + (reading.objects == 1 ? " object" : " objects")
                                  : std::string("no objects")) +
                 " recovered";
    return refuseScene(r_error, "damaged scene stream: " + readDamage);
  }
  return 1;
} catch (const std::bad_alloc&) {
  clear();
  readDamage.clear();
  return refuseScene(r_error, "cannot read the scene: not enough memory");
}

}  // namespace orvo
