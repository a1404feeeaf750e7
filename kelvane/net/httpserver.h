// The local HTTP file server: serves the files of one folder to a browser on the same machine
// (the web-viewer export's preview), on the loopback address only.
//
// One listener bound to 127.0.0.1 (never another address); each connection is served on a
// thread of its own (at most 32 at once, more are closed unserved) and answers one request,
// whose whole head must arrive within 5 s of the accept, so an idle or dripping client holds
// up nobody else; a connection that sends more than 256 KiB is cut off (400 "Bad Request").
// GET and HEAD only: 200 "OK" with the file (HEAD: without the body); a Range header is
// honoured (206 "Partial Content") for one range or several that add up to at most the file,
// answered with the whole file when they add up to more, and with 416 when none lies inside
// the file; files above 8 MiB are read piece by piece as they are sent. 404 "Not Found"
// for anything that is not a regular file inside the folder (openServedFile decides; the path is
// handed to it exactly as it came, query cut off, and decoded there once), 501 "Not Implemented"
// for other methods, 421 "Misdirected Request" when the Host header names another server than
// 127.0.0.1:PORT or localhost:PORT (a page of another site reaching us by DNS rebinding).
// Responses name the content type by the file's extension and forbid sniffing; no caching
// directives, no directory listings, no configuration beyond the folder and the port.
#pragma once

#include <cstdint>

namespace orvo {

constexpr int kHttpServerPort = 8080;

// Starts serving p_folder on 127.0.0.1:p_port (0 picks a free port) on a thread of its own.
// When a server is running already, returns true and changes nothing (the first folder stays).
// When the port cannot be bound, logs "cannot listen on 127.0.0.1:PORT" and returns false; a
// later call tries again.
bool startHttpServer(const char* p_folder, int p_port = kHttpServerPort);

// The port listened on; 0 when no server runs.
int httpServerPort();

// Requests answered so far (any status).
uint64_t httpRequestsServed();

// Stops the listener and waits for its thread (program exit and tests); the next start binds anew.
void stopHttpServer();

}  // namespace orvo
