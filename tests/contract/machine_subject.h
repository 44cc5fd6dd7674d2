#pragma once
// What the machine contract suite needs from each machine besides the Machine
// interface: a scratch folder and registry key of its own, the stand-in
// program placed at a Windows path, a file's bytes, and symbolic links planted
// by the system's own means that lead out to a folder no test writes.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace vq::test {

// Where a planted link leads: the outside folder holds "dir\raport.htm" and
// "victim.txt"; a missing file is one the outside folder does not hold.
enum class LinkTo { OutsideFolder, OutsideFile, MissingOutsideFile };

class MachineSubject {
 public:
  virtual ~MachineSubject() = default;
  virtual Machine& machine() = 0;
  // A fresh, empty, writable folder of this test, with a trailing "\".
  virtual const std::string& Scratch() const = 0;
  // A fresh key under HKEY_CURRENT_USER of this test, without "\" at the ends.
  virtual const std::string& RegistryBase() const = 0;
  // Copies the stand-in program (built for this machine's system) to a Windows path.
  virtual bool PlaceStandin(const std::string& winPath) = 0;
  virtual std::vector<std::uint8_t> ReadBytes(const std::string& winPath) = 0;
  virtual void WriteBytes(const std::string& winPath, const std::string& content) = 0;
  // A shell link's target and working folder, as the system's own reader sees them.
  virtual std::pair<std::string, std::string> ReadShellLink(const std::string& winPath) = 0;
  // Plants a symbolic link at a Windows path whose folder exists; `unique`
  // names the missing file a dangling link leads to. False when it could not.
  virtual bool PlantLink(const std::string& winPath, LinkTo to, const std::string& unique) = 0;
  // Every entry of the outside folder: relative path -> contents ("<folder>").
  virtual std::map<std::string, std::string> OutsideState() = 0;
  // Whether removing a link removes the link itself; otherwise (Wine, where
  // every delete acts on the target) the machine leaves it in place.
  virtual bool RemovesLinksThemselves() const { return true; }
  // Whether the stand-in's "vqSVC /install" starts the service it registers.
  virtual bool StandinStartsServiceOnInstall() const { return false; }
  // Why this machine cannot show the order of a key's values as written (empty: it can).
  virtual std::string LacksValueOrder() const { return {}; }
};

}  // namespace vq::test
