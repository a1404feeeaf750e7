// The request loop of `kvtool --serve FD` (see kvtool_runserver.h).
#include "kvtool_runserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kvtool {

namespace {

// Longer argument lists than this are a broken request, not a command line.
constexpr uint32_t kMaxRequestBytes = 4u << 20;

void closeAll(const std::vector<int>& p_fds) {
  for (int fd : p_fds) ::close(fd);
}

// Reads exactly p_size bytes; false at the end of the stream or on an error.
bool readExactly(int p_socket, void* p_data, size_t p_size) {
  char* at = static_cast<char*>(p_data);
  while (p_size > 0) {
    const ssize_t got = ::read(p_socket, at, p_size);
    // A signal that arrives before any byte was read is no failure, so the read is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    p_size -= size_t(got);
  }
  return true;
}

bool writeLine(int p_socket, const std::string& p_line) {
  const char* at = p_line.data();
  size_t left = p_line.size();
  while (left > 0) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error return. Without it, SIGPIPE would by
    // default end the whole server.
    const ssize_t put = ::send(p_socket, at, left, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    left -= size_t(put);
  }
  return true;
}

// End means the peer closed before the first byte of a request; a stream that stops later is
// Broken, and serveRequests then ends with 1.
enum class Received { Request, End, Broken };

// One request: its arguments and its three descriptors (closed again when it is broken).
Received receiveRequest(int p_socket, std::vector<std::string>& r_args, std::vector<int>& r_fds, std::string& r_error) {
  r_args.clear();
  r_fds.clear();
  unsigned char header[4];
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
  struct iovec vector = {header, sizeof(header)};
  struct msghdr message = {};
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  ssize_t got = 0;
  do {
    // Descriptors arrive as control data beside the first bytes, so the header needs recvmsg; a
    // plain read would lose them.
    got = ::recvmsg(p_socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return Received::End;
  if (got < 0) {
    r_error = std::string("cannot read a request: ") + std::strerror(errno);
    return Received::Broken;
  }
  for (struct cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the control header too. Three 4-byte descriptors leave 12 bytes after the
    // subtraction, so count is 3.
    const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
      r_fds.push_back(fd);
    }
  }
  // From here the received descriptors are owned, so each failure below goes through this helper,
  // which closes them and leaves r_fds empty for the caller.
  const auto broken = [&](const std::string& p_why) {
    closeAll(r_fds);
    r_fds.clear();
    r_error = p_why;
    return Received::Broken;
  };
  if (message.msg_flags & MSG_CTRUNC) return broken("a request came with more than three descriptors");
  if (r_fds.size() != 3) return broken("a request came with " + std::to_string(r_fds.size()) + " descriptors, not 3");
  // A stream may deliver fewer than four header bytes. With got = 1, the remaining three are read
  // to header + 1.
  if (size_t(got) < sizeof(header) && !readExactly(p_socket, header + got, sizeof(header) - size_t(got)))
    return broken("a request ended inside its length");
  // Assembled byte by byte, so the host's byte order does not matter: 05 01 00 00 gives 5 + 256 =
  // 261.
  const uint32_t length = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                          uint32_t(header[3]) << 24;
  if (length == 0 || length > kMaxRequestBytes) return broken("a request of " + std::to_string(length) + " bytes");
  std::string payload(length, '\0');
  if (!readExactly(p_socket, payload.data(), length)) return broken("a request ended inside its arguments");
  if (payload.back() != '\0') return broken("a request's last argument is not ended by a NUL byte");
  // The check for a final NUL guarantees that find succeeds on each pass. "kvtool\0tree\0" is 12
  // bytes: the ends are at 6 and 11, and at stops at 12. Two NULs in a row give an empty argument.
  for (size_t at = 0; at < payload.size();) {
    const size_t end = payload.find('\0', at);
    r_args.push_back(payload.substr(at, end - at));
    at = end + 1;
  }
  return Received::Request;
}

// The child: the request's descriptors become its standard streams, then it is kvtool.
[[noreturn]] void runChild(int p_socket, const std::vector<int>& p_fds, const std::vector<std::string>& p_args,
                           CommandLine p_run) {
  ::close(p_socket);
  for (int i = 0; i < 3; ++i) {
    if (::dup2(p_fds[size_t(i)], i) < 0) ::_exit(127);
  }
  // No exec follows, so close-on-exec would not drop the originals; they must be closed here.
  for (int fd : p_fds)
    if (fd > 2) ::close(fd);
  std::vector<char*> argv;
  // The pointers refer into p_args, which stays alive because this function never returns.
  for (const std::string& arg : p_args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // As a return from main: static destructors run and the streams are flushed.
  std::exit(p_run(int(p_args.size()), argv.data()));
}

}  // namespace

int serveRequests(int p_socket, CommandLine p_run) {
  struct stat st;
  if (::fstat(p_socket, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    std::fprintf(stderr, "kvtool: --serve %d: not a socket\n", p_socket);
    return 1;
  }
  ::fcntl(p_socket, F_SETFD, FD_CLOEXEC);
  std::vector<std::string> args;
  std::vector<int> fds;
  for (;;) {
    std::string error;
    const Received received = receiveRequest(p_socket, args, fds, error);
    if (received == Received::End) return 0;
    if (received == Received::Broken) {
      std::fprintf(stderr, "kvtool: --serve: %s\n", error.c_str());
      return 1;
    }
    const pid_t child = ::fork();
    if (child == 0) runChild(p_socket, fds, args, p_run);
    // The child has its own copies. If the server kept these open, a reader of the run's output
    // pipe would not see its end when the child exits.
    closeAll(fds);
    if (child < 0) {
      std::fprintf(stderr, "kvtool: --serve: cannot start a run: %s\n", std::strerror(errno));
      return 1;
    }
    // If nobody can receive the pid, the run is killed but still reaped below, so no zombie
    // remains; the loop normally ends at the failed exit line.
    if (!writeLine(p_socket, "pid " + std::to_string(child) + "\n")) {
      ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A run that returns 3 is reported as "exit 3", one ended by signal 9 as "exit -9".
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    if (!writeLine(p_socket, "exit " + std::to_string(code) + "\n")) return 0;
  }
}

}  // namespace kvtool
