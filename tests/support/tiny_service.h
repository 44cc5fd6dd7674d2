#pragma once
// The stand-in service on the tiny data set, its program-file archives made
// from the stand-in program, so that the installed programs run. On Linux
// each test gets a service of its own in-process; a Windows test under Wine
// talks to the Linux service that the standin_service CTest fixture runs,
// reset for each test.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings.h"

namespace vq::test {

class TinyService {
 public:
  virtual ~TinyService() = default;
  virtual std::string ServiceHost() const = 0;  // "127.0.0.1:PORT"
  virtual int port() const = 0;
  // Replaces the fault rules; the next request reads them.
  virtual void SetFaults(std::string_view rules) = 0;
  // The record's lines, one JSON object per request served so far.
  virtual std::vector<std::string> RecordLines() const = 0;
  // Replaces a file of the data set, for this test only.
  virtual void WriteDataFile(const std::string& name, const std::string& content) = 0;
  // Returns once every request taken has been answered and recorded.
  virtual void Settle() = 0;
  // Requests taken whose answer has not gone out yet (a delayed one among them).
  virtual int RequestsInFlight() = 0;
};

// Starts the service with `settings` (cipher key, store password) and points
// settings.serviceHost at it.
std::unique_ptr<TinyService> StartTinyService(Settings& settings);
// The same with the data set's own defaults and the settings of the environment.
std::unique_ptr<TinyService> StartTinyService();

}  // namespace vq::test
