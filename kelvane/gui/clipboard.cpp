/*
 * Copies and pastes text, BGRA8 images and typed binary payloads over one of two routes. The copy
 * and paste calls ask systemClipboard() first: with a desktop the content is a single text of
 * tagged lines, and without one it lives in the store behind clipboard(). Both routes share
 * encodeClipboardPayload and decodeTagged, so payloads can leave through clipboardPayloadText and
 * come in again through loadClipboardPayloadText. Adding beside existing payloads on the system
 * route means reading the text, keeping the lines of other entries and writing the whole text
 * back.
 */
#include "gui/clipboard.h"

#include <algorithm>

#include <cstring>
#include <utility>

#include "core/headlessmode.h"
#include "core/log.h"
#include "core/path.h"
#include "gui/desktop.h"
#include "image/image.h"
#include "imagefile/pngfile.h"

namespace orvo {

namespace {

constexpr const char* kPayloadTag = "kelvane-payload:";
constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The store used when systemClipboard() returns null. Payloads and folders are two lists joined by
// type name; a payload without a folder entry pastes with an empty folder.
struct ClipboardContents {
  std::string text;
  // Tells an empty text from no text: copying "" sets it, and a paste then succeeds with an empty
  // string.
  bool held = false;
  // The bitmap: BGRA8 rows, bottom row first, as images keep them.
  bool hasBitmap = false;
  uint32_t bitmapWidth = 0, bitmapHeight = 0;
  std::vector<uint8_t> bitmap;
  // Payloads in their tagged text form, with their type names, in the order added.
  std::vector<std::pair<std::string, std::string>> payloads;
  // The copying process's folder of each payload, by type name.
  std::vector<std::pair<std::string, std::string>> folders;
};

// A function-local static is built on the first call, so no start-up order matters. Assigning a
// fresh ClipboardContents to the reference empties text, bitmap, payloads and folders at once.
ClipboardContents& clipboard() {
  static ClipboardContents s_clipboard;
  return s_clipboard;
}

// Takes three bytes as one 24-bit number and writes it as four 6-bit digits. Bytes missing from
// the last group count as zero and their digits become '='. The single byte 0x41 gives 0x410000,
// digits 16 and 16, hence "QQ=="; no bytes give an empty string.
std::string base64Encode(const uint8_t* p_data, size_t p_size) {
  std::string out;
  out.reserve((p_size + 2) / 3 * 4);
  for (size_t i = 0; i < p_size; i += 3) {
    const uint32_t b0 = p_data[i];
    const uint32_t b1 = i + 1 < p_size ? p_data[i + 1] : 0;
    const uint32_t b2 = i + 2 < p_size ? p_data[i + 2] : 0;
    const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < p_size ? kBase64[(v >> 6) & 63] : '=';
    out += i + 2 < p_size ? kBase64[v & 63] : '=';
  }
  return out;
}

// Inverse of kBase64, so the ranges must follow that table's order. The -1 for a foreign character
// is what makes base64Decode refuse the text.
int base64Value(char p_c) {
  if (p_c >= 'A' && p_c <= 'Z') return p_c - 'A';
  if (p_c >= 'a' && p_c <= 'z') return p_c - 'a' + 26;
  if (p_c >= '0' && p_c <= '9') return p_c - '0' + 52;
  if (p_c == '+') return 62;
  if (p_c == '/') return 63;
  return -1;
}

// False on a length that is not a multiple of 4, a foreign character or misplaced padding.
bool base64Decode(const std::string& p_text, std::vector<uint8_t>& r_bytes) {
  r_bytes.clear();
  // An empty text passes this check and decodes to zero bytes, which is how an empty payload comes
  // back.
  if (p_text.size() % 4 != 0) return false;
  for (size_t i = 0; i < p_text.size(); i += 4) {
    const bool lastGroup = i + 4 == p_text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = p_text[i + static_cast<size_t>(k)];
      // Padding is accepted in the last two places of the final group; elsewhere '=' meets the pad
      // check below or gets -1 from base64Value.
      if (c == '=' && lastGroup && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return false;  // data after padding
      v[k] = base64Value(c);
      // On failure r_bytes may still hold the groups decoded so far, so callers look at the result
      // first.
      if (v[k] < 0) return false;
    }
    const uint32_t w = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                       (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
    // The padding count tells how many of the three bytes are real. "QUI=" has digits 16, 20 and 8
    // and one pad: w is 0x414200, and 0x41 and 0x42 are stored.
    r_bytes.push_back(static_cast<uint8_t>(w >> 16));
    if (pad < 2) r_bytes.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    if (pad < 1) r_bytes.push_back(static_cast<uint8_t>(w & 0xFF));
  }
  return true;
}

// Splits "kelvane-payload:TYPE:BASE64" and decodes it; false when malformed.
bool decodeTagged(const std::string& p_tagged, std::string& r_type, std::vector<uint8_t>& r_bytes) {
  const std::string tag = kPayloadTag;
  if (p_tagged.compare(0, tag.size(), tag) != 0) return false;
  const size_t colon = p_tagged.find(':', tag.size());
  // The type ends at the first colon and may not be empty. Base64 has no colon, so the rest of the
  // text is the data.
  if (colon == std::string::npos || colon == tag.size()) return false;
  r_type = p_tagged.substr(tag.size(), colon - tag.size());
  return base64Decode(p_tagged.substr(colon + 1), r_bytes);
}

void putFolder(const std::string& p_type, const std::string& p_folder) {
  auto& list = clipboard().folders;
  for (auto& entry : list) {
    if (entry.first == p_type) {
      entry.second = p_folder;
      return;
    }
  }
  list.emplace_back(p_type, p_folder);
}

std::string folderOf(const std::string& p_type) {
  for (const auto& entry : clipboard().folders)
    if (entry.first == p_type) return entry.second;
  return std::string();
}

// Keeps one payload per type. Replacing in place also keeps the type's position, so a repeated
// copy does not reorder what clipboardPayloadTypes lists.
void putPayload(const std::string& p_type, std::string p_tagged) {
  auto& list = clipboard().payloads;
  for (auto& entry : list) {
    if (entry.first == p_type) {
      entry.second = std::move(p_tagged);
      return;
    }
  }
  list.emplace_back(p_type, std::move(p_tagged));
}

// The window system's clipboard when the run has one.
Desktop* systemClipboard() {
  // Callers ask again at each operation instead of keeping the answer. No desktop, a headless run
  // and a desktop without the feature all give null, which selects the store.
  Desktop* desktop = getDesktop();
  return desktop && !isHeadlessMode() && desktop->hasSystemClipboard() ? desktop : nullptr;
}

constexpr const char* kFormatPrefix = "application/orvo-qx4-";
constexpr uint64_t kMaxPayloadSize = uint64_t(1) << 30;

// The payload lines of the system clipboard's text, by entry name; other lines are dropped.
std::vector<std::pair<std::string, std::string>> payloadLines(const std::string& p_text, bool* r_onlyPayloads) {
  // Each result pairs an entry name with its complete tagged line, so a caller can write the line
  // back unchanged or pass it to decodeTagged. The base64 part is not checked here.
  std::vector<std::pair<std::string, std::string>> lines;
  bool only = true;
  size_t start = 0;
  while (start < p_text.size()) {
    size_t end = p_text.find('\n', start);
    if (end == std::string::npos) end = p_text.size();
    std::string line = p_text.substr(start, end - start);
    // Drops the carriage return of text with CR LF line ends; left on, it would make the base64
    // invalid.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    // Blank lines do not clear the flag, so an empty text counts as holding nothing but payloads.
    if (line.empty()) continue;
    const std::string tag = kPayloadTag;
    const size_t colon = line.compare(0, tag.size(), tag) == 0 ? line.find(':', tag.size()) : std::string::npos;
    if (colon == std::string::npos || colon == tag.size()) {
      only = false;
      continue;
    }
    lines.emplace_back(line.substr(tag.size(), colon - tag.size()), line);
  }
  if (r_onlyPayloads) *r_onlyPayloads = only;
  return lines;
}

// Builds the complete new text first, kept lines and then the three of this payload, and sets it
// in a single call. The result is that of the desktop's setter.
bool copyPayloadToSystem(Desktop& r_desktop, const std::string& p_type, const uint8_t* p_data, size_t p_size,
                         const std::string* p_folder = nullptr) {
  const std::string name = kFormatPrefix + p_type;
  const std::string names[3] = {name, name + "-sz", name + "-projectDir"};
  // Payloads of other types already there stay beside the new one; plain text does not.
  std::string current, text;
  if (r_desktop.getSystemClipboardText(current)) {
    bool onlyPayloads = true;
    const auto lines = payloadLines(current, &onlyPayloads);
    if (onlyPayloads) {
      for (const auto& line : lines) {
        // Old lines of the same type must go, or the text would hold two versions of one entry.
        // Lines of other types and the image line are kept.
        if (line.first != names[0] && line.first != names[1] && line.first != names[2]) text += line.second + "\n";
      }
    }
  }
  uint8_t count[8];
  // Lowest byte first whatever the host's byte order: 300 bytes is 0x12C and gives 0x2C, 0x01 and
  // six zeros.
  for (int i = 0; i < 8; ++i) count[i] = uint8_t(uint64_t(p_size) >> (8 * i));
  // loadClipboardPayloadText hands in the folder that came with the payload, so the first
  // process's folder survives the transfer; a plain copy uses this process's own.
  const std::string& folder = p_folder ? *p_folder : getResourceFolder();
  text += encodeClipboardPayload(names[0], p_data, p_size) + "\n";
  text += encodeClipboardPayload(names[1], count, sizeof(count)) + "\n";
  text += encodeClipboardPayload(names[2], folder.c_str(), folder.size() + 1) + "\n";
  return r_desktop.setSystemClipboardText(text);
}

constexpr const char* kImageEntry = "image";

// Level 0 of layer 0 of a BGRA8 image as a PNG file; empty when it cannot be written.
std::string imageAsPng(const Image& p_image) {
  const ImageLevel& level = p_image.level(0, 0);
  ImageDesc desc;
  desc.width = level.width;
  desc.height = level.height;
  desc.format = cpr::BGRA8;
  ImageHandle copy = createImage(desc);
  if (!hasLevels(copy)) return std::string();
  // Widening to 64 bits first matters: 32768 x 32768 x 4 would wrap to 0 in 32 bits. The copy
  // takes the rows to be packed without gaps.
  std::memcpy(copy->level(0, 0).data, level.data, uint64_t(level.width) * level.height * 4u);
  MemoryWriteStream stream(uint64_t(level.width) * level.height + 4096, 1 << 20);
  if (!writePNG(copy, stream, false)) return std::string();
  return std::string(stream.data(), size_t(stream.size()));
}

// With p_append the existing payload lines stay and an earlier image line is dropped. Without it,
// or when the current text holds other lines too, the new text is the image line alone.
bool copyImageToSystem(Desktop& r_desktop, const std::string& p_png, bool p_append) {
  std::string text;
  std::string current;
  if (p_append && r_desktop.getSystemClipboardText(current)) {
    bool onlyPayloads = true;
    const auto lines = payloadLines(current, &onlyPayloads);
    if (onlyPayloads) {
      for (const auto& line : lines) {
        if (line.first != kImageEntry) text += line.second + "\n";
      }
    }
  }
  text += encodeClipboardPayload(kImageEntry, p_png.data(), p_png.size()) + "\n";
  return r_desktop.setSystemClipboardText(text);
}

// The size a PNG file's header gives; false for anything else.
bool pngSize(const std::vector<uint8_t>& p_png, uint32_t& r_width, uint32_t& r_height) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of "IHDR", then
  // width at 16 and height at 20. The size test comes first because everything after it reads
  // within that span.
  if (p_png.size() < 24 || std::memcmp(p_png.data(), kSignature, 8) != 0 || std::memcmp(&p_png[12], "IHDR", 4) != 0)
    return false;
  // PNG stores numbers high byte first: 00 00 02 80 is 640.
  auto be32 = [&](size_t p_at) {
    return uint32_t(p_png[p_at]) << 24 | uint32_t(p_png[p_at + 1]) << 16 | uint32_t(p_png[p_at + 2]) << 8 | p_png[p_at + 3];
  };
  r_width = be32(16);
  r_height = be32(20);
  return true;
}

// Gathers the three entries of one type in whatever order their lines come; a later duplicate
// replaces an earlier one. A missing entry gives null silently, a wrong count gives null with a
// log line.
std::unique_ptr<PastePayload> pasteFromSystem(Desktop& r_desktop, const std::string& p_type) {
  std::string text;
  if (!r_desktop.getSystemClipboardText(text)) return nullptr;
  const std::string name = kFormatPrefix + p_type;
  bool found[3] = {false, false, false};
  std::vector<uint8_t> entries[3];
  for (const auto& line : payloadLines(text, nullptr)) {
    const int which = line.first == name ? 0 : line.first == name + "-sz" ? 1 : line.first == name + "-projectDir" ? 2 : -1;
    if (which < 0) continue;
    std::string type;
    std::vector<uint8_t> bytes;
    if (!decodeTagged(line.second, type, bytes)) continue;  // a malformed line is skipped
    // A flag of its own is needed because a payload of zero bytes leaves its vector empty although
    // the line was there.
    found[which] = true;
    entries[which] = std::move(bytes);
  }
  if (!found[0] || !found[1] || !found[2]) return nullptr;
  uint64_t size = 0;
  if (entries[1].size() == 8) {
    for (int i = 0; i < 8; ++i) size |= uint64_t(entries[1][size_t(i)]) << (8 * i);
  }
  if (entries[1].size() != 8 || size != entries[0].size() || size > kMaxPayloadSize) {
    logError("clipboard payload '%s' is damaged", p_type.c_str());
    return nullptr;
  }
  std::string folder(entries[2].begin(), entries[2].end());
  // Cuts at the first NUL, taking off the one copyPayloadToSystem sent along.
  folder.resize(std::strlen(folder.c_str()));
  return std::make_unique<PastePayload>(p_type, std::move(entries[0]), std::move(folder));
}

}  // namespace

bool copyTextToClipboard(const char* p_text) {
  if (!p_text) return false;
  // Text and payloads share the one system text, so setting it discards the payload lines, just as
  // the reset below empties the store.
  if (Desktop* desktop = systemClipboard()) return desktop->setSystemClipboardText(p_text);
  clipboard() = ClipboardContents();
  clipboard().text = p_text;
  clipboard().held = true;
  return true;
}

bool pasteTextFromClipboard(std::string& r_text) {
  if (Desktop* desktop = systemClipboard()) return desktop->getSystemClipboardText(r_text);
  if (!clipboard().held) return false;
  r_text = clipboard().text;
  return true;
}

bool copyImageToClipboard(const Image& p_image, bool p_append) {
  if (!p_image.isAllocated() || p_image.format() != cpr::BGRA8) return false;
  const ImageLevel& level = p_image.level(0, 0);
  if (!level.data) return false;
  if (Desktop* desktop = systemClipboard()) {
    // The PNG is made before the clipboard is touched, so a failed encoding leaves the old content
    // in place.
    const std::string png = imageAsPng(p_image);
    return !png.empty() && copyImageToSystem(*desktop, png, p_append);
  }
  // Appending moves the old content out, replaces its bitmap and moves it back, so text, payloads
  // and folders survive; otherwise a fresh object drops them.
  ClipboardContents contents = p_append ? std::move(clipboard()) : ClipboardContents();
  contents.hasBitmap = true;
  contents.bitmapWidth = level.width;
  contents.bitmapHeight = level.height;
  contents.bitmap.assign(level.data, level.data + uint64_t(level.width) * level.height * 4u);
  clipboard() = std::move(contents);
  return true;
}

bool clipboardBitmapSize(uint32_t& r_width, uint32_t& r_height) {
  if (Desktop* desktop = systemClipboard()) {
    std::string text;
    if (!desktop->getSystemClipboardText(text)) return false;
    for (const auto& line : payloadLines(text, nullptr)) {
      std::string type;
      std::vector<uint8_t> png;
      // A broken image line does not end the search, and the size is written only once pngSize
      // accepts a header.
      if (line.first == kImageEntry && decodeTagged(line.second, type, png) && pngSize(png, r_width, r_height))
        return true;
    }
    return false;
  }
  if (!clipboard().hasBitmap) return false;
  r_width = clipboard().bitmapWidth;
  r_height = clipboard().bitmapHeight;
  return true;
}

void clearClipboard() {
  clipboard() = ClipboardContents();
  if (Desktop* desktop = systemClipboard()) desktop->setSystemClipboardText("");
}

std::string encodeClipboardPayload(const std::string& p_type, const void* p_data, size_t p_size) {
  // Null data counts as zero bytes whatever p_size says, giving a tagged text that ends at its
  // second colon and decodes to an empty payload.
  return kPayloadTag + p_type + ":" + base64Encode(static_cast<const uint8_t*>(p_data), p_data ? p_size : 0);
}

bool addEncodedPayloadToClipboard(const std::string& p_tagged) {
  std::string type;
  std::vector<uint8_t> bytes;
  // Decoding checks the text and finds the type; the text itself is then stored as it came.
  if (!decodeTagged(p_tagged, type, bytes)) return false;
  putPayload(type, p_tagged);
  return true;
}

std::vector<std::string> clipboardPayloadTypes() {
  std::vector<std::string> types;
  // With a window system the payloads are the system clipboard's lines (copied by this program
  // or another one); the process's own store stays empty there, so menus offered no paste.
  if (Desktop* desktop = systemClipboard()) {
    std::string text;
    if (!desktop->getSystemClipboardText(text)) return types;
    const std::string prefix = kFormatPrefix;
    auto endsWith = [](const std::string& p_text, const char* p_tail) {
      const size_t n = std::strlen(p_tail);
      return p_text.size() >= n && p_text.compare(p_text.size() - n, n, p_tail) == 0;
    };
    for (const auto& line : payloadLines(text, nullptr)) {
      // Count and folder lines share the prefix, so they are left out by their tails and a type is
      // listed from its bytes line. The image entry lacks the prefix and is skipped too.
      if (line.first.compare(0, prefix.size(), prefix) != 0 || endsWith(line.first, "-sz") ||
          endsWith(line.first, "-projectDir"))
        continue;
      const std::string type = line.first.substr(prefix.size());
      if (!type.empty() && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    return types;
  }
  for (const auto& entry : clipboard().payloads) types.push_back(entry.first);
  return types;
}

CopyPayload::CopyPayload(const char* p_type) : m_type(p_type ? p_type : ""), m_stream(1 << 20, 16 << 20) {}

bool CopyPayload::copyToClipboard() {
  // A colon in the name would break the tagged form: "a:b" would be read back as type "a" with the
  // rest taken for base64.
  if (m_type.empty() || m_type.find(':') != std::string::npos) return false;
  if (Desktop* desktop = systemClipboard())
    return copyPayloadToSystem(*desktop, m_type, reinterpret_cast<const uint8_t*>(m_stream.data()),
                               static_cast<size_t>(m_stream.size()));
  putPayload(m_type, encodeClipboardPayload(m_type, m_stream.data(), static_cast<size_t>(m_stream.size())));
  putFolder(m_type, getResourceFolder());
  return true;
}

// The stream is built from m_bytes, not from the parameter, which has been moved from by then.
// Members are initialised in declaration order, so m_bytes must stay declared before m_stream.
PastePayload::PastePayload(std::string p_type, std::vector<uint8_t> p_bytes, std::string p_projectFolder)
    : m_type(std::move(p_type)),
      m_bytes(std::move(p_bytes)),
      m_stream(m_bytes.data(), static_cast<int64_t>(m_bytes.size())),
      m_projectFolder(std::move(p_projectFolder)) {}

std::unique_ptr<PastePayload> pasteFromClipboard(const char* p_type) {
  if (!p_type) return nullptr;
  if (Desktop* desktop = systemClipboard()) return pasteFromSystem(*desktop, p_type);
  for (const auto& entry : clipboard().payloads) {
    if (entry.first != p_type) continue;
    std::string type;
    std::vector<uint8_t> bytes;
    if (!decodeTagged(entry.second, type, bytes)) return nullptr;
    return std::make_unique<PastePayload>(std::move(type), std::move(bytes), folderOf(entry.first));
  }
  return nullptr;
}

std::string clipboardPayloadText() {
  if (Desktop* desktop = systemClipboard()) {
    std::string text, out;
    if (!desktop->getSystemClipboardText(text)) return out;
    const std::string prefix = kFormatPrefix;
    for (const auto& line : payloadLines(text, nullptr))
      if (line.first.compare(0, prefix.size(), prefix) == 0) out += line.second + "\n";
    return out;
  }
  std::string out;
  for (const auto& entry : clipboard().payloads) {
    std::string type;
    std::vector<uint8_t> bytes;
    // The store keeps the short one-line form, so the bytes are decoded to learn their count and
    // encoded again under the longer entry names.
    if (!decodeTagged(entry.second, type, bytes)) continue;
    const std::string name = kFormatPrefix + entry.first;
    uint8_t count[8];
    for (int i = 0; i < 8; ++i) count[i] = uint8_t(uint64_t(bytes.size()) >> (8 * i));
    const std::string folder = folderOf(entry.first);
    out += encodeClipboardPayload(name, bytes.data(), bytes.size()) + "\n";
    out += encodeClipboardPayload(name + "-sz", count, sizeof(count)) + "\n";
    out += encodeClipboardPayload(name + "-projectDir", folder.c_str(), folder.size() + 1) + "\n";
  }
  return out;
}

// Works in two passes because a payload's three lines may come in any order and mixed with other
// types: lines are first grouped by type, then each group is checked and stored.
int loadClipboardPayloadText(const std::string& p_text) {
  const std::string prefix = kFormatPrefix;
  // The payload entries by type: bytes, count and folder, as pasteFromSystem checks them.
  struct Entry {
    std::string type;
    bool found[3] = {false, false, false};
    std::vector<uint8_t> parts[3];
  };
  std::vector<Entry> entries;
  for (const auto& line : payloadLines(p_text, nullptr)) {
    if (line.first.compare(0, prefix.size(), prefix) != 0) continue;
    std::string type = line.first.substr(prefix.size());
    int which = 0;
    for (const char* suffix : {"-projectDir", "-sz"}) {
      const std::string tail = suffix;
      // "color-sz" becomes "color" with which 1, "color-projectDir" becomes "color" with 2, and
      // plain "color" keeps 0. The strict comparison keeps a name that is nothing but a tail from
      // becoming empty.
      if (type.size() > tail.size() && type.compare(type.size() - tail.size(), tail.size(), tail) == 0) {
        which = tail == "-sz" ? 1 : 2;
        type.resize(type.size() - tail.size());
        break;
      }
    }
    std::string name;
    std::vector<uint8_t> bytes;
    if (type.empty() || !decodeTagged(line.second, name, bytes)) continue;  // a malformed line is skipped
    // Looked up again for each line, because emplace_back may move the elements and leave an older
    // pointer dangling.
    Entry* entry = nullptr;
    for (Entry& e : entries)
      if (e.type == type) entry = &e;
    if (!entry) {
      entries.emplace_back();
      entry = &entries.back();
      entry->type = type;
    }
    entry->found[which] = true;
    entry->parts[which] = std::move(bytes);
  }
  int taken = 0;
  for (Entry& entry : entries) {
    uint64_t size = 0;
    if (entry.parts[1].size() == 8)
      for (int i = 0; i < 8; ++i) size |= uint64_t(entry.parts[1][size_t(i)]) << (8 * i);
    // One bad group is logged and passed over; the groups after it are still taken.
    if (!entry.found[0] || !entry.found[1] || !entry.found[2] || entry.parts[1].size() != 8 ||
        size != entry.parts[0].size() || size > kMaxPayloadSize) {
      logError("clipboard payload '%s' is damaged", entry.type.c_str());
      continue;
    }
    std::string folder(entry.parts[2].begin(), entry.parts[2].end());
    folder.resize(std::strlen(folder.c_str()));
    if (Desktop* desktop = systemClipboard()) {
      // Each call reads the system text back and keeps the other types' lines, so the payloads of
      // this loop gather there one by one. One the desktop refuses is not counted.
      if (!copyPayloadToSystem(*desktop, entry.type, entry.parts[0].data(), entry.parts[0].size(), &folder)) continue;
    } else {
      putPayload(entry.type, encodeClipboardPayload(entry.type, entry.parts[0].data(), entry.parts[0].size()));
      putFolder(entry.type, folder);
    }
    ++taken;
  }
  return taken;
}

}  // namespace orvo
