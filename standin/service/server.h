#pragma once
// The stand-in of the maker's web service: serves a data-set folder on
// 127.0.0.1, answers the seven requests in their exact forms, records every
// request as a JSON line and injects the faults of the fault file.
#include <filesystem>
#include <memory>
#include <string>

#include "common/settings.h"

namespace vq::standin {

// The network between client and service, as the service plays it, and its
// keep-alive rules.
struct LinkOptions {
  // Round-trip time: a new connection waits one before its first byte is
  // read, every answer one more. 0: loopback as it is.
  int rttMs = 0;
  double mbit = 0;            // bandwidth of each direction in Mbit/s; 0: unpaced
  int keepAliveMax = 1000;    // requests one connection may carry
  int keepAliveTimeoutS = 5;  // an idle connection is closed after this
};

struct ServerOptions {
  std::filesystem::path dataDir;
  std::filesystem::path recordFile;  // empty: nothing is recorded
  std::filesystem::path faultFile;   // empty: no faults
  int port = 0;                      // 0: any free port
  // Serves the test controls too: POST /standin/reset waits for the answers in
  // progress, then empties the record and the fault file and forgets spent
  // rules; GET /standin/settle only waits; GET /standin/in-flight answers the
  // number of requests taken and not yet answered. A long-running service
  // shared by several tests thereby looks fresh to each.
  bool control = false;
  LinkOptions link;
  // Cipher key and IV and the store password, shared with the client.
  Settings settings = Settings::FromEnvironment();
};

class StandinServer {
 public:
  explicit StandinServer(ServerOptions options);
  ~StandinServer();
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  // Binds 127.0.0.1 and serves on a thread of its own; throws
  // std::runtime_error when the port cannot be bound.
  void Start();
  void Stop();

  int port() const;
  // Requests taken whose answer has not gone out yet (a delayed one among them).
  int RequestsInFlight() const;
  // Connections accepted, and those of them the service has finished with.
  long ConnectionsOpened() const;
  long ConnectionsClosed() const;
  long RequestsServed() const;      // of the seven endpoints, as recorded
  std::string ServiceHost() const;  // "127.0.0.1:PORT", the client's ServiceHost
  std::string BaseUrl() const;      // "http://127.0.0.1:PORT"
  const ServerOptions& options() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vq::standin
