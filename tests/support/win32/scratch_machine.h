#pragma once
// The machine of tests that also run under Wine, on Windows: the real one, in
// the Wine prefix copy that this test program alone uses. What the tests
// write (the program's folders and keys) is removed before and after each
// test, so that tests of one program do not see each other's.
#include <string>

#include "platform/win32/win32_machine.h"

namespace vq::test {

struct OwnProfile {};

class ScratchMachine {
 public:
  using Type = Win32Machine;
  ScratchMachine() { Clear(); }
  explicit ScratchMachine(OwnProfile) : ScratchMachine() {}
  ~ScratchMachine() { Clear(); }
  ScratchMachine(const ScratchMachine&) = delete;
  ScratchMachine& operator=(const ScratchMachine&) = delete;

  Win32Machine& operator*() { return machine_; }
  Win32Machine* operator->() { return &machine_; }
  Win32Machine& get() { return machine_; }

 private:
  void Clear() {
    for (const char* folder : {"C:\\ProgramData\\vantiqo\\", "C:\\Program Files\\Ostrel\\"}) {
      if (machine_.FolderExists(folder)) machine_.DeleteTree(folder);
    }
    machine_.DeleteKey(RegRoot::LocalMachine, "SOFTWARE\\Ostrel");
    machine_.DeleteKey(RegRoot::CurrentUser, "Software\\Ostrel");
  }

  Win32Machine machine_;
};

}  // namespace vq::test
