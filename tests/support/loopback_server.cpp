#include "loopback_server.h"

#include <stdexcept>

#include "eventually.h"

namespace vq::test {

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
  if (thread_.joinable()) thread_.join();
}

}  // namespace vq::test
