#include "loopback_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <stdexcept>

#include "eventually.h"

namespace vq::test {

namespace {

// Clients keep their connections for the next request; a kept connection
// holds its server worker, and so the stop, for the whole keep-alive
// time-out unless it is shut down.
void ShutDownAcceptedConnections(int port) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == dirfd(fds)) continue;
    sockaddr_in local{}, peer{};
    socklen_t n = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port)
      continue;
    n = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) == 0) shutdown(fd, SHUT_RDWR);
  }
  closedir(fds);
}

}  // namespace

void LoopbackServer::Start() {
  port_ = server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
  thread_ = std::thread([this] { server.listen_after_bind(); });
  // A stop() before the accept loop runs is lost, and the join would wait forever.
  if (!Eventually([this] { return server.is_running(); }, std::chrono::seconds(10))) {
    thread_.detach();  // stop() would not reach it: joining could wait forever
    throw std::runtime_error("the loopback server did not start");
  }
}

void LoopbackServer::Stop() {
  server.stop();
  if (port_ > 0) ShutDownAcceptedConnections(port_);
  if (thread_.joinable()) thread_.join();
}

}  // namespace vq::test
