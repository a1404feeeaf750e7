// The served-file reader behind the local HTTP server that previews web-viewer exports.
//
// Only files inside the served root folder are ever read. The request path is percent-decoded
// first and refused when the decoded text holds a NUL or a backslash; its "." and ".."
// segments are then resolved, and a ".." that climbs above the root is refused; path macros
// are never expanded; and the file's real location (links resolved) must lie inside
// the root; only regular files are read (no folders, pipes or devices). Nothing is logged: a
// refusal looks like a missing file ("Not Found").
//
// Called on the server's thread; the root text is set once before that thread starts.
#pragma once

#include <cstdint>
#include <string>

#include "core/filestream.h"

namespace orvo {

// The served root folder text (the server sets it to its folder followed by "/").
void setServedRootFolder(const char* p_folder);
const std::string& servedRootFolder();

// Opens the file named by the request path (as readServedFile takes it) for reading; false
// when the path is refused or the file does not open as a file.
bool openServedFile(const char* p_requestPath, FileStream& r_file);

// Reads the file named by the request path (as it came in the request, starting with "/",
// query already removed). On success r_size is the file's size and, when r_contents is given,
// *r_contents is a block of that many bytes from the C allocator (the caller frees it; an
// empty file gives a one-byte block). False when the path is refused, the file does not open
// as a file, or it could not be read whole; r_size is then 0 and *r_contents null.
bool readServedFile(const char* p_requestPath, uint64_t& r_size, void** r_contents = nullptr);

}  // namespace orvo
