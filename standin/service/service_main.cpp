// vantiqo-standin-service: serves a stand-in data set on 127.0.0.1.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "server.h"

namespace {

// Prints the reason, when there is one, and then the usage text to standard error. A null error,
// as --help passes, leaves the reason out. The result is the exit status 2 for main to return, so
// --help ends with 2 as well.
int Usage(const char* error) {
  if (error) std::cerr << "vantiqo-standin-service: " << error << "\n";
  std::cerr
      << "usage: vantiqo-standin-service --data DIR [--port N] [--record FILE] [--faults FILE] [--control]\n"
         "                               [--rtt-ms N] [--mbit M] [--keep-alive-max N]\n"
         "  --port 0 (the default) picks a free port; the port is printed on the first line.\n"
         "  --rtt-ms and --mbit play a network link: a new connection waits one round trip\n"
         "  before its first byte, every answer one more, both directions paced to M Mbit/s.\n"
         "  --keep-alive-max: requests one connection may carry (default 1000).\n"
         "  --control also serves POST /standin/reset, GET /standin/settle and\n"
         "  GET /standin/in-flight, for tests that share one service.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  vq::standin::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (arg == "--control") {
      options.control = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    // Takes the next argument as the value whatever it looks like, so "--data --port" names a
    // folder called "--port".
    const std::string value = argv[++i];
    if (arg == "--data") {
      options.dataDir = value;
    } else if (arg == "--port") {
      try {
        options.port = std::stoi(value);
      } catch (const std::exception&) {
        return Usage("--port needs a number");
      }
      if (options.port < 0 || options.port > 65535) return Usage("--port must be 0 to 65535");
    } else if (arg == "--rtt-ms" || arg == "--keep-alive-max") {
      // Stays -1 when stoi throws, so text such as "abc" falls to the range check below instead of
      // needing its own error path.
      int n = -1;
      try {
        n = std::stoi(value);
      } catch (const std::exception&) {
      }
      // A round trip may be 0, which means no delay, but a connection must carry at least one
      // request.
      if (n < (arg == "--rtt-ms" ? 0 : 1) || n > 600000)
        return Usage((arg + " needs a whole number").c_str());
      (arg == "--rtt-ms" ? options.link.rttMs : options.link.keepAliveMax) = n;
    } else if (arg == "--mbit") {
      double m = -1;
      try {
        m = std::stod(value);
      } catch (const std::exception&) {
      }
      // Written as a negated range because every comparison with NaN is false: stod accepts "nan",
      // and this form rejects it.
      if (!(m >= 0 && m <= 100000)) return Usage("--mbit needs a number of Mbit/s");
      options.link.mbit = m;
    } else if (arg == "--record") {
      options.recordFile = value;
    } else if (arg == "--faults") {
      options.faultFile = value;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  if (options.dataDir.empty()) return Usage("--data is required");
  if (!std::filesystem::is_directory(options.dataDir)) return Usage("--data must name a folder");

  // Signals are taken by sigwait below, never by a handler on a server thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before Start: new threads inherit the signal mask, so the server's threads keep both
  // signals blocked too. Otherwise the default action of SIGINT or SIGTERM could end the process
  // before Stop and the closing summary.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  vq::standin::StandinServer server(options);
  try {
    server.Start();
  } catch (const std::exception& e) {
    std::cerr << "vantiqo-standin-service: " << e.what() << "\n";
    return 1;
  }
  // The flush matters when standard output is a pipe: the process soon blocks in sigwait, and a
  // parent waiting for the port would not see buffered text.
  std::cout << server.port() << std::endl;
  std::cout << "serving " << options.dataDir.string() << " at " << server.BaseUrl() << std::endl;
  int received = 0;
  // Blocks until SIGINT or SIGTERM is pending; one that arrived during Start is still pending and
  // ends the wait at once.
  sigwait(&signals, &received);
  server.Stop();
  std::cout << "served " << server.RequestsServed() << " requests on " << server.ConnectionsOpened()
            << " connections" << std::endl;
  return 0;
}
