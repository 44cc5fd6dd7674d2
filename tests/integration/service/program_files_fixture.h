#pragma once
// The service fixture with the program's install and data folders made.
#include <filesystem>
#include <string>

#include "service/program_files.h"
#include "service_fixture.h"

namespace vq::test {

class ProgramFiles : public ServiceFixture {
 protected:
  const ProgramFolders folders_{"C:\\Program Files\\Ostrel\\vantiqo\\", "C:\\ProgramData\\vantiqo\\"};
  void SetUp() override {
    for (const char* f : {"C:\\Program Files\\Ostrel\\vantiqo\\", "C:\\ProgramData\\vantiqo\\Pobrane\\"}) {
      std::filesystem::create_directories(machine_->HostPath(f));
    }
  }
  bool Exists(const std::string& winPath) { return machine_->FileExists(winPath); }
};

}  // namespace vq::test
