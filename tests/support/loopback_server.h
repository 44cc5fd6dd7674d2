#pragma once
// An HTTP server on a free 127.0.0.1 port, serving on a thread of its own.
// Add routes to `server`, then Start(). Stopping (or going) lets the answers
// in progress finish first.
#include <httplib.h>

#include <string>
#include <thread>

namespace vq::test {

class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds and waits, bounded, until requests are accepted; throws otherwise.
  void Start();
  void Stop();

  int port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }  // a ServiceHost

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

}  // namespace vq::test
