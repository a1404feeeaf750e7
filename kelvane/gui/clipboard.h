// The clipboard: text, a bitmap and typed payloads (binary blocks under a type name such as
// "color" or "SceneObjects").
//
// With a desktop that has a system clipboard (the SDL desktop, not headless), everything goes
// through the window system's text clipboard, so other processes see it. A typed payload is
// three entries, each one line "kelvane-payload:NAME:BASE64": NAME "application/orvo-qx4-TYPE"
// holds the bytes, NAME + "-sz" their count (8 bytes, little-endian) and NAME + "-projectDir"
// the copying process's resource folder (with its NUL). Payloads of several types sit side by
// side as lines of one text. Paste skips malformed lines and refuses a payload whose count
// differs from its bytes or exceeds 1 GiB ("clipboard payload 'TYPE' is damaged"). An image
// is one such line named "image" holding a PNG file.
//
// Otherwise (headless runs, tests) the clipboard is a process-wide store of the same content:
// a text, a bitmap and the payloads in their one-line tagged form "kelvane-payload:TYPE:BASE64".
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memorystream.h"

namespace orvo {

class Image;

// Empties the clipboard (text and payloads) and puts the text on it; false for a null text.
bool copyTextToClipboard(const char* p_text);
// The clipboard's text; false when it holds none.
bool pasteTextFromClipboard(std::string& r_text);
// Puts the image on the clipboard as a bitmap: level 0 of its first layer, which must be in the
// four-channel 8-bit format (BGRA8). The clipboard is emptied first unless p_append is set (then
// payloads already there stay beside it). False, leaving the clipboard as it was, for an image
// without levels or in another format. The image itself is not changed.
bool copyImageToClipboard(const Image& p_image, bool p_append = false);
// Whether the clipboard holds a bitmap, and its size.
bool clipboardBitmapSize(uint32_t& r_width, uint32_t& r_height);
// Empties the clipboard (a fresh desktop, tests).
void clearClipboard();

// The tagged text a payload of that type and those bytes travels as between processes.
std::string encodeClipboardPayload(const std::string& p_type, const void* p_data, size_t p_size);
// Puts a payload that arrived in its tagged text form on the clipboard beside what is there
// (replacing one of the same type); false, changing nothing, when the text is not a well-formed
// tagged payload.
bool addEncodedPayloadToClipboard(const std::string& p_tagged);
// The type names of the payloads on the clipboard, in the order they were added.
std::vector<std::string> clipboardPayloadTypes();

// The clipboard's payloads in the window system's line form (three lines per payload: the
// bytes, their count and the copying process's folder), for carrying them to another process.
std::string clipboardPayloadText();
// Puts the payloads of such lines on the clipboard beside what is there; a payload whose count
// differs from its bytes, exceeds 1 GiB or lacks a line is logged "clipboard payload 'TYPE' is
// damaged" and left out, malformed lines are skipped. The number of payloads taken.
int loadClipboardPayloadText(const std::string& p_text);

// A typed payload being written: bytes go to stream(), then copyToClipboard adds it.
class CopyPayload {
 public:
  explicit CopyPayload(const char* p_type);
  MemoryWriteStream& stream() { return m_stream; }
  const std::string& type() const { return m_type; }
  // Adds the payload to the clipboard under its type without emptying the clipboard (a payload
  // of the same type is replaced). False for an empty type name.
  bool copyToClipboard();

 private:
  std::string m_type;
  MemoryWriteStream m_stream;
};

// A typed payload read back from the clipboard: its bytes and a read stream over them.
class PastePayload {
 public:
  PastePayload(std::string p_type, std::vector<uint8_t> p_bytes, std::string p_projectFolder = std::string());
  PastePayload(const PastePayload&) = delete;
  PastePayload& operator=(const PastePayload&) = delete;
  const std::string& type() const { return m_type; }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  MemoryReadStream& stream() { return m_stream; }
  // The copying process's folder for relative paths; empty when it was not given.
  const std::string& projectFolder() const { return m_projectFolder; }

 private:
  std::string m_type;
  std::vector<uint8_t> m_bytes;
  MemoryReadStream m_stream;
  std::string m_projectFolder;
};

// The payload of that type on the clipboard, decoded; null when there is none.
std::unique_ptr<PastePayload> pasteFromClipboard(const char* p_type);

}  // namespace orvo
