#pragma once
// The start-up record and the command line that fills it.
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak {

// The program's version text and the build version the update check compares.
inline constexpr std::string_view kVersionText = "2026.11.11-beta";
inline constexpr std::string_view kBuildVersion = "2026.11.11";

// Copied by value into the top-level object.
struct StartConfig {
  bool headless = false;
  std::string pluginsDir;
  int apiPort = 0;  // 0: off
  int mcpPort = 0;  // 0: off
  bool perfLog = false;
  int width = 1280;
  int height = 720;
  std::string show;
  bool firstRunSeed = true;
  bool updates = true;
  bool thumbnailPriming = true;
  std::string title = "Ovrak";
};

enum class CommandLineAction { run, help, version, error };

struct CommandLine {
  CommandLineAction action = CommandLineAction::run;
  StartConfig config;
  std::string configFolder;  // the -c value; empty counts as not given
  std::string error;         // the message line when action is error
};

// Reads one environment variable; null when unset.
using EnvLookup = std::function<const char*(const char*)>;

// True and `port` set when `text` is 1 to 5 ASCII digits with a value in 1..65535.
bool parsePort(std::string_view text, int& port);

// args[0] is the program name. Reads OVRAK_NO_UPDATES and OVRAK_NO_THUMBNAIL_PRIMING
// through `env` before the options, which can only turn those features off.
CommandLine parseCommandLine(const std::vector<std::string>& args, const EnvLookup& env);

// The usage text for a program started as `program`, ending with an empty line.
std::string usageText(std::string_view program);
// Writes the usage text to standard output and flushes it.
void printUsage(const char* program);

}  // namespace ovrak
