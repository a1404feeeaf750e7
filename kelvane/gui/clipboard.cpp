#include "gui/clipboard.h"

#include <utility>

#include "image/image.h"

namespace orvo {

namespace {

constexpr const char* kPayloadTag = "kelvane-payload:";
constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct ClipboardContents {
  std::string text;
  bool held = false;
  // The bitmap: BGRA8 rows, bottom row first, as images keep them.
  bool hasBitmap = false;
  uint32_t bitmapWidth = 0, bitmapHeight = 0;
  std::vector<uint8_t> bitmap;
  // Payloads in their tagged text form, with their type names, in the order added.
  std::vector<std::pair<std::string, std::string>> payloads;
};

ClipboardContents& clipboard() {
  static ClipboardContents s_clipboard;
  return s_clipboard;
}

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
  if (p_text.size() % 4 != 0) return false;
  for (size_t i = 0; i < p_text.size(); i += 4) {
    const bool lastGroup = i + 4 == p_text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = p_text[i + static_cast<size_t>(k)];
      if (c == '=' && lastGroup && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return false;  // data after padding
      v[k] = base64Value(c);
      if (v[k] < 0) return false;
    }
    const uint32_t w = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                       (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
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
  if (colon == std::string::npos || colon == tag.size()) return false;
  r_type = p_tagged.substr(tag.size(), colon - tag.size());
  return base64Decode(p_tagged.substr(colon + 1), r_bytes);
}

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

}  // namespace

bool copyTextToClipboard(const char* p_text) {
  if (!p_text) return false;
  clipboard() = ClipboardContents();
  clipboard().text = p_text;
  clipboard().held = true;
  return true;
}

bool pasteTextFromClipboard(std::string& r_text) {
  if (!clipboard().held) return false;
  r_text = clipboard().text;
  return true;
}

bool copyImageToClipboard(const Image& p_image) {
  if (!p_image.isAllocated() || p_image.format() != cpr::BGRA8) return false;
  const ImageLevel& level = p_image.level(0, 0);
  if (!level.data) return false;
  ClipboardContents contents;
  contents.hasBitmap = true;
  contents.bitmapWidth = level.width;
  contents.bitmapHeight = level.height;
  contents.bitmap.assign(level.data, level.data + uint64_t(level.width) * level.height * 4u);
  clipboard() = std::move(contents);
  return true;
}

bool clipboardBitmapSize(uint32_t& r_width, uint32_t& r_height) {
  if (!clipboard().hasBitmap) return false;
  r_width = clipboard().bitmapWidth;
  r_height = clipboard().bitmapHeight;
  return true;
}

void clearClipboard() { clipboard() = ClipboardContents(); }

std::string encodeClipboardPayload(const std::string& p_type, const void* p_data, size_t p_size) {
  return kPayloadTag + p_type + ":" + base64Encode(static_cast<const uint8_t*>(p_data), p_data ? p_size : 0);
}

bool addEncodedPayloadToClipboard(const std::string& p_tagged) {
  std::string type;
  std::vector<uint8_t> bytes;
  if (!decodeTagged(p_tagged, type, bytes)) return false;
  putPayload(type, p_tagged);
  return true;
}

std::vector<std::string> clipboardPayloadTypes() {
  std::vector<std::string> types;
  for (const auto& entry : clipboard().payloads) types.push_back(entry.first);
  return types;
}

CopyPayload::CopyPayload(const char* p_type) : m_type(p_type ? p_type : ""), m_stream(1 << 20, 16 << 20) {}

bool CopyPayload::copyToClipboard() {
  if (m_type.empty() || m_type.find(':') != std::string::npos) return false;
  putPayload(m_type, encodeClipboardPayload(m_type, m_stream.data(), static_cast<size_t>(m_stream.size())));
  return true;
}

PastePayload::PastePayload(std::string p_type, std::vector<uint8_t> p_bytes)
    : m_type(std::move(p_type)),
      m_bytes(std::move(p_bytes)),
      m_stream(m_bytes.data(), static_cast<int64_t>(m_bytes.size())) {}

std::unique_ptr<PastePayload> pasteFromClipboard(const char* p_type) {
  if (!p_type) return nullptr;
  for (const auto& entry : clipboard().payloads) {
    if (entry.first != p_type) continue;
    std::string type;
    std::vector<uint8_t> bytes;
    if (!decodeTagged(entry.second, type, bytes)) return nullptr;
    return std::make_unique<PastePayload>(std::move(type), std::move(bytes));
  }
  return nullptr;
}

}  // namespace orvo
