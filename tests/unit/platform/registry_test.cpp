/*
 * Drives the machine's registry through typed reads and writes, and through import and export of
 * its text form. Keys and value names ignore case but keep their first spelling, and values keep
 * the order in which they were first written. The data lies in a registry file under the machine's
 * root, so a second machine on the same root sees the same keys. Other tests cover administrator
 * rights, the values of a fresh machine, identifiers from the profile, and concurrent use.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/sandbox/regedit_text.h"
#include "temp_folder.h"
#include "temp_machine.h"

namespace vq {
namespace {

// The closing backslash is deliberate input: other spellings in the tests leave it out or begin
// with one, and all must name the same key.
constexpr const char* kApp = "SOFTWARE\\Ostrel\\vantiqo\\";

TEST(Registry, KeysAndValueNamesIgnoreCase) {
  test::TempMachine m;
  ASSERT_TRUE(m->WriteString(RegRoot::LocalMachine, kApp, "Katalog", "D:\\Apps\\vantiqo\\"));
  EXPECT_EQ(m->ReadString(RegRoot::LocalMachine, "\\software\\OSTREL\\Vantiqo", "KATALOG"),
            "D:\\Apps\\vantiqo\\");
  ASSERT_TRUE(m->WriteString(RegRoot::LocalMachine, "software\\ostrel\\VANTIQO", "katalog", "E:\\"));
  const auto values = m->Values(RegRoot::LocalMachine, kApp);
  // The second write used other spellings for key and name, yet it must replace the value and not
  // add another.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "Katalog");  // the first spelling stays
  EXPECT_EQ(values[0].text, "E:\\");
  EXPECT_EQ(m->SubKeys(RegRoot::LocalMachine, "SOFTWARE\\ostrel"), std::vector<std::string>{"vantiqo"});
  // The roots are separate: the same key path under the current user holds nothing.
  EXPECT_FALSE(m->ReadString(RegRoot::CurrentUser, kApp, "Katalog").has_value());
}

TEST(Registry, ClassesRootIsTheMachineClassesKey) {
  test::TempMachine m;
  ASSERT_TRUE(m->WriteString(RegRoot::ClassesRoot, ".zvi", "", "vantiqo_Portfolio"));
  // ClassesRoot is another name for SOFTWARE\Classes under the local machine, so a write through
  // one is read through the other.
  EXPECT_EQ(m->ReadString(RegRoot::LocalMachine, "SOFTWARE\\Classes\\.zvi", ""), "vantiqo_Portfolio");
}

TEST(Registry, WritesUnderTheMachineNeedAdministratorRights) {
  test::TempMachine m;
  auto profile = m->Profile();
  profile.admin = false;
  // Rights come from the profile, so the change applies to the machine that is already open.
  ASSERT_TRUE(m->SetProfile(profile));
  EXPECT_FALSE(m->WriteString(RegRoot::LocalMachine, kApp, "Wersja", "74"));
  // The classes key lies under the local machine and therefore needs the same rights.
  EXPECT_FALSE(m->WriteString(RegRoot::ClassesRoot, ".zvi", "", "x"));
  EXPECT_FALSE(m->CreateKey(RegRoot::LocalMachine, "SOFTWARE\\X"));
  EXPECT_FALSE(m->DeleteKey(RegRoot::LocalMachine, "SOFTWARE\\Microsoft"));
  EXPECT_TRUE(m->WriteString(RegRoot::CurrentUser, kApp, "Tour", ""));
  // An empty string is a stored value and must not be confused with a missing one.
  EXPECT_EQ(m->ReadString(RegRoot::CurrentUser, kApp, "Tour"), "");
  // Reading stays possible.
  EXPECT_EQ(
      m->ReadString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
      "C:\\Program Files");
}

TEST(Registry, DeletesKeyTreesValuesAndKeepsWriteOrder) {
  test::TempMachine m;
  for (const char* name : {"DisplayName", "UninstallString", "Publisher"})
    ASSERT_TRUE(m->WriteString(RegRoot::LocalMachine, "A\\B", name, name));
  // Writing a value creates the missing keys on its path, here both C and D.
  ASSERT_TRUE(m->WriteInteger(RegRoot::LocalMachine, "A\\B\\C\\D", "n", 7));
  // Overwriting under another spelling keeps the value's place and its name, so DisplayName still
  // comes first below.
  ASSERT_TRUE(m->WriteString(RegRoot::LocalMachine, "A\\B", "displayname", "again"));
  std::vector<std::string> names;
  for (const auto& v : m->Values(RegRoot::LocalMachine, "A\\B")) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DisplayName", "UninstallString", "Publisher"}));
  EXPECT_EQ(m->ReadInteger(RegRoot::LocalMachine, "a\\b\\c\\d", "N"), 7);
  // A number is not converted to text: reading it as a string gives no value.
  EXPECT_FALSE(m->ReadString(RegRoot::LocalMachine, "a\\b\\c\\d", "N").has_value());  // wrong kind

  EXPECT_TRUE(m->DeleteValue(RegRoot::LocalMachine, "A\\B", "publisher"));
  // Deleting something that is already gone reports false, for a value here and for a key at the
  // end.
  EXPECT_FALSE(m->DeleteValue(RegRoot::LocalMachine, "A\\B", "publisher"));
  EXPECT_TRUE(m->DeleteKey(RegRoot::LocalMachine, "a\\B"));
  // C\D was never deleted by name; it goes with its parent B, while A above it stays.
  EXPECT_FALSE(m->KeyExists(RegRoot::LocalMachine, "A\\B\\C\\D"));
  EXPECT_FALSE(m->KeyExists(RegRoot::LocalMachine, "A\\B"));
  EXPECT_TRUE(m->KeyExists(RegRoot::LocalMachine, "A"));
  EXPECT_FALSE(m->DeleteKey(RegRoot::LocalMachine, "A\\B"));
}

TEST(Registry, SeedsTheValuesOfAFreshMachine) {
  test::TempMachine m;
  const char* sf = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  for (const char* name : {"Common Desktop", "Common AppData", "Common Start Menu", "Common Programs"}) {
    const auto v = m->ReadString(RegRoot::LocalMachine, sf, name);
    ASSERT_TRUE(v.has_value()) << name;
    // The registry entry alone is not enough: the folder it names must exist on the machine as
    // well.
    EXPECT_TRUE(m->FolderExists(*v)) << *v;
  }
  for (const char* name : {"Desktop", "AppData", "Start Menu", "Programs"}) {
    const auto v = m->ReadString(RegRoot::CurrentUser, sf, name);
    ASSERT_TRUE(v.has_value()) << name;
    EXPECT_TRUE(m->FolderExists(*v)) << *v;
  }
  EXPECT_TRUE(m->FolderExists("C:\\ProgramData\\Microsoft\\Internet Explorer\\Quick Launch"));
  EXPECT_TRUE(
      m->FolderExists("C:\\Users\\Tester\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch"));
  for (const char* name : {"LocaleName", "sCountry", "sCurrency", "sShortDate", "sTimeFormat", "sDecimal"})
    EXPECT_TRUE(m->ReadString(RegRoot::CurrentUser, "Control Panel\\International", name).has_value())
        << name;
  // The comparison with 0 also requires the value to exist, since an absent one would not be
  // equal.
  EXPECT_EQ(m->ReadInteger(RegRoot::CurrentUser,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", "ProxyEnable"),
            0);
  EXPECT_TRUE(m->FolderExists(m->TempPath()));
  EXPECT_EQ(m->TempPath(), "C:\\Users\\Tester\\AppData\\Local\\Temp\\");
  EXPECT_EQ(m->KnownFolderPath(KnownFolder::CommonAppData), "C:\\ProgramData");
  EXPECT_EQ(m->KnownFolderPath(KnownFolder::UserAppData), "C:\\Users\\Tester\\AppData\\Roaming");
}

TEST(Registry, RegionalFormatsComeFromTheInternationalKey) {
  test::TempMachine m;
  const char* key = "Control Panel\\International";
  ASSERT_TRUE(m->WriteString(RegRoot::CurrentUser, key, "sTimeFormat", "HH:mm:ss"));
  ASSERT_TRUE(m->WriteString(RegRoot::CurrentUser, key, "sShortDate", "dd.MM.yyyy"));
  ASSERT_TRUE(m->WriteString(RegRoot::CurrentUser, key, "sDecimal", ","));
  // The formats are asked for after the writes, so they must show the new texts and not those of
  // the fresh machine.
  const auto f = m->UserRegionalFormats();
  EXPECT_EQ(f.longTimeFormat, "HH:mm:ss");
  EXPECT_EQ(f.shortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(f.decimalSeparator, ",");
}

TEST(Registry, MachineIdentifiersComeFromTheProfile) {
  test::TempMachine m;
  // The serial is shown as eight hexadecimal digits, the same number that is compared below as
  // 0x1A2B3C4D.
  EXPECT_EQ(VolumeSerialText(*m->VolumeSerial('C')), "1A2B3C4D");
  // A drive letter without a volume gives no serial at all.
  EXPECT_FALSE(m->VolumeSerial('Q').has_value());
  EXPECT_EQ(m->DiskSerial(), "VQTESTDISK01");
  ASSERT_EQ(m->AdapterAddresses().size(), 1u);
  EXPECT_EQ(m->AdapterAddresses()[0][5], 0x5E);
  EXPECT_EQ(m->AnsiCodePage(), 1250);
  auto profile = m->Profile();
  profile.diskSerial.reset();
  ASSERT_TRUE(m->SetProfile(profile));
  // No profile is passed here, so the second machine must load the one stored under the root,
  // including the removed disk serial.
  SandboxMachine again(m->Root());
  EXPECT_FALSE(again.DiskSerial().has_value());
  // The drive letter ignores case too.
  EXPECT_EQ(again.VolumeSerial('c'), 0x1A2B3C4Du);
}

// Four threads write at once over two machines on one root. Two threads share each machine, so the
// test covers both sharing a connection and competing for the file between connections.
TEST(Registry, TwoConnectionsAndThreadsShareOneRegistry) {
  test::TempMachine m;
  SandboxMachine other(m->Root());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Threads 1 and 3 use the second machine, threads 0 and 2 the first.
      Machine& target = t % 2 ? static_cast<Machine&>(other) : m.get();
      for (int i = 0; i < 25; ++i)
        target.WriteInteger(RegRoot::CurrentUser, "Software\\T" + std::to_string(t), "v" + std::to_string(i),
                            i);
    });
  }
  // All writers must be finished before counting; a write lost to a lock would leave fewer than 25
  // values under a thread's key.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(m->Values(RegRoot::CurrentUser, "Software\\T" + std::to_string(t)).size(), 25u);
}

// Statements kept between calls must not keep the registry file open once
// the machine is gone. (The only machine on its file: the engine keeps a
// closed file open while another connection of the process still uses it.)
TEST(Registry, AClosedMachineHoldsNoHandleOnItsRegistry) {
  const std::filesystem::path fds = "/proc/self/fd";
  if (!std::filesystem::is_directory(fds)) GTEST_SKIP() << "no descriptor listing on this system";
  test::TempFolder dir;
  std::filesystem::path registry;
  // Counts the descriptors of this process that point to the registry file. On Linux each entry in
  // the folder is a link to the opened file, so comparing link targets is enough.
  const auto openOnRegistry = [&] {
    int n = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code linkEc;
      // An entry may vanish during the listing; the error code then leaves an empty path, which
      // does not match.
      if (std::filesystem::read_symlink(fd.path(), linkEc) == registry) ++n;
    }
    return n;
  };
  {
    SandboxMachine machine(dir / "root", test::FixedProfile());
    // The links show resolved paths, so the name to compare with must be resolved as well. This
    // works only once the machine has created the file.
    registry = std::filesystem::canonical(dir / "root" / "registry.db");
    // Repeating the calls makes kept statements run again and not just once.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(machine.WriteString(RegRoot::CurrentUser, "Software\\K", "v", std::to_string(i)));
      EXPECT_EQ(machine.ReadString(RegRoot::CurrentUser, "software\\k", "V"), std::to_string(i));
    }
    // A read that finds nothing and a deletion go through other statements, which must not hold
    // the file open either.
    EXPECT_FALSE(machine.ReadString(RegRoot::CurrentUser, "Software\\K", "missing").has_value());
    ASSERT_TRUE(machine.DeleteKey(RegRoot::CurrentUser, "Software\\K"));
    EXPECT_FALSE(machine.ReadString(RegRoot::CurrentUser, "Software\\K", "v").has_value());
    // Checking for exactly one open descriptor first proves that the counter can see the file;
    // otherwise the zero below would mean nothing.
    ASSERT_EQ(openOnRegistry(), 1);
  }
  EXPECT_EQ(openOnRegistry(), 0);
}

TEST(RegeditText, ExportListsEveryKeyAndImportReadsItBack) {
  test::TempMachine m;
  // The input uses CRLF line ends, doubled backslashes, escaped quotes, "@" for the unnamed value
  // and a hexadecimal dword: 2a is 2 * 16 + 10, or 42.
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\vantiqo]\r\n"
      "\"Katalog\"=\"C:\\\\Program Files\\\\Ostrel\\\\vantiqo\\\\\"\r\n"
      "\"Wersja\"=\"74\"\r\n"
      "@=\"say \\\"hi\\\"\"\r\n"
      "\"N\"=dword:0000002a\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\vantiqo\\Empty]\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\.zvi]\r\n@=\"vantiqo_Portfolio\"\r\n";
  // No value means success; a failed import returns a description instead.
  ASSERT_EQ(ImportRegistry(m.get(), text), std::nullopt);
  EXPECT_EQ(m->ReadString(RegRoot::LocalMachine, kApp, "Katalog"), "C:\\Program Files\\Ostrel\\vantiqo\\");
  EXPECT_EQ(m->ReadString(RegRoot::LocalMachine, kApp, ""), "say \"hi\"");
  EXPECT_EQ(m->ReadInteger(RegRoot::LocalMachine, kApp, "N"), 42);

  const auto exported = ExportRegistry(m.get(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel");
  ASSERT_TRUE(exported.has_value());
  // The export uses plain line feeds and keeps the order of writing. It also lists the key Ostrel,
  // which the import created only as the parent of vantiqo, and the key Empty, which has no
  // values.
  EXPECT_EQ(*exported,
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel]\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\vantiqo]\n"
            "\"Katalog\"=\"C:\\\\Program Files\\\\Ostrel\\\\vantiqo\\\\\"\n"
            "\"Wersja\"=\"74\"\n"
            "@=\"say \\\"hi\\\"\"\n"
            "\"N\"=dword:0000002a\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\vantiqo\\Empty]\n\n");
  const auto all = ExportRegistry(m.get());
  ASSERT_TRUE(all.has_value());
  // Without a starting key the export covers all roots, and the classes appear under their own
  // root name.
  EXPECT_NE(all->find("[HKEY_CLASSES_ROOT\\.zvi]\n@=\"vantiqo_Portfolio\"\n"), std::string::npos);

  // Deleting forms, and a broken file.
  ASSERT_EQ(
      ImportRegistry(m.get(),
                     "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\vantiqo]\n"
                     "\"N\"=-\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\vantiqo\\Empty]\n"),
      std::nullopt);
  // "N"=- removed one value and the minus before the key name removed a key. ReadValue is used
  // because it finds a value of any kind.
  EXPECT_FALSE(m->ReadValue(RegRoot::LocalMachine, kApp, "N").has_value());
  EXPECT_FALSE(m->KeyExists(RegRoot::LocalMachine, "SOFTWARE\\Ostrel\\vantiqo\\Empty"));
  EXPECT_TRUE(ImportRegistry(m.get(), "hello").has_value());
  // The header is right, but the value comes before any key line, so there is nowhere to store it.
  EXPECT_TRUE(ImportRegistry(m.get(), "Windows Registry Editor Version 5.00\n\"x\"=\"y\"\n").has_value());
}

}  // namespace
}  // namespace vq
