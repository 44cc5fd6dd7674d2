/*
 * Turns the command line into a CliOptions and supplies the usage text. Parsing is one pass from
 * left to right that stops at the first error; the checks on the region and proxy values follow
 * only when that pass was clean. Nothing is thrown or printed here: the caller must look at
 * `error` before using the other fields.
 */
#include "cli/cli_options.h"

namespace vq {

CliOptions ParseCliOptions(const std::vector<std::string>& args) {
  CliOptions o;
  std::size_t i = 0;
  // The mode words are taken as the first argument, so the CLI can serve the uninstall entry.
  if (!args.empty() && (args[0] == "UNINSTALL" || args[0] == "SERVICE" || args[0] == "/Repair")) {
    // Without a mode word `i` stays 0 and the first argument is parsed as an option.
    o.mode = args[0];
    i = 1;
  }
  // Stores the argument after the option and moves `i` onto it, so the loop's own step then passes
  // it. With "--email" at index 2, the value is read from index 3 and the loop goes on at 4.
  auto value = [&](std::optional<std::string>& slot) {
    if (i + 1 >= args.size()) {
      o.error = "option " + args[i] + " needs a value";
      return;
    }
    slot = args[++i];
  };
  // Ending on an error keeps the first message from being overwritten by a later one.
  for (; i < args.size() && o.error.empty(); ++i) {
    const std::string& a = args[i];
    // A repeated option overwrites the earlier value, and the mode switches below likewise replace
    // a mode word given first.
    if (a == "--email")
      value(o.email);
    else if (a == "--retype")
      value(o.retype);
    else if (a == "--currency")
      value(o.currency);
    else if (a == "--region")
      value(o.region);
    else if (a == "--groups")
      value(o.groups);
    else if (a == "--install-dir")
      value(o.installDir);
    else if (a == "--proxy")
      value(o.proxy);
    else if (a == "--machine")
      value(o.machineRoot);
    else if (a == "--service-host")
      value(o.serviceHost);
    else if (a == "--no-desktop")
      o.noDesktop = true;
    else if (a == "--no-start-menu")
      o.noStartMenu = true;
    else if (a == "--no-taskbar")
      o.noTaskbar = true;
    else if (a == "--accept-licence")
      o.acceptLicence = true;
    else if (a == "--start")
      o.start = true;
    else if (a == "--yes")
      o.yes = true;
    else if (a == "--verbose")
      o.verbose = true;
    else if (a == "--repair")
      o.mode = "/Repair";
    else if (a == "--uninstall")
      o.mode = "UNINSTALL";
    else if (a == "--service")
      o.mode = "SERVICE";
    else
      o.error = "unknown option " + a;
  }
  // The names are compared with their exact case. RegionIndex in main.cpp maps a name it does not
  // know to Europe, so a misspelt region has to be stopped here.
  if (o.error.empty() && o.region && *o.region != "USA" && *o.region != "Europe" && *o.region != "India" &&
      *o.region != "Other") {
    o.error = "--region takes USA, Europe, India or Other";
  }
  // DriveAccountPages splits the value at its last colon; without one, host and port would both
  // become the whole text.
  if (o.error.empty() && o.proxy && o.proxy->find(':') == std::string::npos)
    o.error = "--proxy takes HOST:PORT";
  return o;
}

// Run prints this straight after an error line, so the text brings its own final newline.
std::string CliUsage() {
  return "usage: vantiqo_install_cli [UNINSTALL|SERVICE|/Repair] [options]\n"
         "  --email ADDR [--retype ADDR]   the account e-mail (typed twice)\n"
         "  --currency CODE                base currency (default from the regional settings)\n"
         "  --region USA|Europe|India|Other\n"
         "  --groups all|none|NAME[,NAME...]  groups to download (default none); all: every group\n"
         "                                 of the chosen --region (the page's \"Select all\"), not the\n"
         "                                 whole catalogue\n"
         "  --install-dir WINPATH          installation folder, e.g. D:\\Apps\\vantiqo\\\n"
         "  --no-desktop --no-start-menu --no-taskbar   shortcuts to leave out\n"
         "  --proxy HOST:PORT              use a proxy server\n"
         "  --accept-licence               accept the licence agreement\n"
         "  --start                        start Vantiqo at the end\n"
         "  --repair | --uninstall [--yes] | --service\n"
         "  --machine DIR                  sandbox machine root (VANTIQO_MACHINE)\n"
         "  --service-host HOST[:PORT]     web service (VANTIQO_SERVICE_HOST)\n"
         "  --verbose                      echo the installation log\n"
         "exit status: 0 done, 1 input check failed, 2 licence not accepted, 3 registration failed,\n"
         "  4 installation unsuccessful, 5 stopped, 6 a newer release is installed,\n"
         "  7 another installation is running on this machine, 64 usage error\n";
}

}  // namespace vq
