/*
 * Reads and writes a machine's settings as "key=value" text and makes fresh ones with random
 * serials. Load starts from the struct's defaults and overwrites a field when its line can be
 * used, so a missing or partial file still yields a complete profile. Save writes the same set of
 * keys that Load looks for, which means a new setting has to be added to both. Adapter addresses
 * pass through the parse and format functions here.
 */
#include "platform/sandbox/machine_profile.h"

#include <cstdio>
#include <fstream>
#include <random>

#include "common/case_fold.h"
#include "common/text.h"

namespace vq::sandbox {

MachineProfile MachineProfile::NewRandom() {
  std::random_device rd;
  MachineProfile p;
  p.volumeSerial = static_cast<std::uint32_t>(rd());
  char disk[32];
  // Zero padding keeps the serial at twelve characters: a draw of 0x1A2B gives "VQSB00001A2B".
  std::snprintf(disk, sizeof disk, "VQSB%08X", static_cast<unsigned>(rd()));
  p.diskSerial = disk;
  return p;
}

std::optional<AdapterAddress> ParseAdapterAddress(std::string_view text) {
  const auto parts = SplitText(TrimText(text), '-');
  if (parts.size() != 6) return std::nullopt;
  AdapterAddress a{};
  for (std::size_t i = 0; i < 6; ++i) {
    if (parts[i].size() != 2) return std::nullopt;
    unsigned v = 0;
    if (std::sscanf(parts[i].c_str(), "%2x", &v) != 1) return std::nullopt;
    a[i] = static_cast<std::uint8_t>(v);
  }
  return a;
}

std::string AdapterAddressText(const AdapterAddress& a) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return buf;
}

MachineProfile MachineProfile::Load(const std::filesystem::path& file) {
  MachineProfile p;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view t = TrimText(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') continue;
    // The first '=' divides the line, so a value may contain more of them: "user=a=b" sets the
    // name to "a=b".
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key = FoldCase(TrimText(t.substr(0, eq)));
    const std::string value(TrimText(t.substr(eq + 1)));
    // stoi and stoul throw before the assignment takes place, so a bad number leaves its field
    // alone and reading goes on with the next line.
    try {
      if (key == "user") {
        if (!value.empty()) p.userName = value;
      } else if (key == "codepage") {
        p.ansiCodePage = std::stoi(value);
      } else if (key == "volume_serial") {
        p.volumeSerial = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
      } else if (key == "disk_serial") {
        if (EqualsNoCase(value, "none") || value.empty())
          p.diskSerial.reset();
        else
          p.diskSerial = value;
      } else if (key == "adapters") {
        if (EqualsNoCase(value, "host")) {
          p.adapters.reset();
        } else {
          // Items that do not parse are dropped, but the list is set even when it ends up empty.
          // "adapters=" therefore gives an empty list, while "host" leaves the field unset.
          std::vector<AdapterAddress> list;
          for (const std::string& item : SplitText(value, ','))
            if (auto a = ParseAdapterAddress(item)) list.push_back(*a);
          p.adapters = list;
        }
      } else if (key == "admin") {
        // Any other text, "yes" included, turns the flag off.
        p.admin = value == "1" || EqualsNoCase(value, "true") || EqualsNoCase(value, "on");
      }
    } catch (const std::exception&) {
      // A malformed number keeps the default.
    }
  }
  return p;
}

bool MachineProfile::Save(const std::filesystem::path& file) const {
  // Written next to the target and then renamed over it, so the old profile stays in place until
  // the new text has been written.
  const auto tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "; vantiqo sandbox machine profile\n";
    out << "user=" << userName << "\n";
    out << "codepage=" << ansiCodePage << "\n";
    out << "volume_serial=" << VolumeSerialText(volumeSerial) << "\n";
    out << "disk_serial=" << (diskSerial ? *diskSerial : std::string("none")) << "\n";
    out << "adapters=";
    if (!adapters) {
      out << "host";
    } else {
      for (std::size_t i = 0; i < adapters->size(); ++i)
        out << (i ? "," : "") << AdapterAddressText((*adapters)[i]);
    }
    out << "\n";
    out << "admin=" << (admin ? 1 : 0) << "\n";
    if (!out) return false;
  }
  // The end of the block above closed the stream, which flushes its buffer before the file takes
  // its final name.
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace vq::sandbox
