#include <iostream>

#include "ovrak/app/StartConfig.h"

namespace ovrak {
namespace {

// A feature switch from the environment: on exactly when the value begins with "0".
void readFeatureSwitch(const EnvLookup& env, const char* name, bool& flag) {
  const char* value = env ? env(name) : nullptr;
  if (value && *value) flag = value[0] == '0';
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool parsePort(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

CommandLine parseCommandLine(const std::vector<std::string>& args, const EnvLookup& env) {
  CommandLine out;
  StartConfig& cfg = out.config;
  readFeatureSwitch(env, "OVRAK_NO_UPDATES", cfg.updates);
  readFeatureSwitch(env, "OVRAK_NO_THUMBNAIL_PRIMING", cfg.thumbnailPriming);

  auto fail = [&out](std::string message) {
    out.action = CommandLineAction::error;
    out.error = std::move(message);
    return out;
  };

  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasNext = i + 1 < args.size();
    if (arg == "--headless") {
      cfg.headless = true;
    } else if (arg == "--perf-log") {
      cfg.perfLog = true;
    } else if (arg == "--no-first-run-seed") {
      cfg.firstRunSeed = false;
    } else if (arg == "--no-updates") {
      cfg.updates = false;
    } else if (arg == "--no-thumbnail-priming") {
      cfg.thumbnailPriming = false;
    } else if (arg == "--api-port" || arg == "--mcp-port") {
      int& port = arg == "--api-port" ? cfg.apiPort : cfg.mcpPort;
      if (!hasNext || !parsePort(args[i + 1], port))
        return fail("Error: " + arg + " requires a port number (1-65535)");
      ++i;
    } else if (startsWith(arg, "--api-port=") || startsWith(arg, "--mcp-port=")) {
      const bool api = startsWith(arg, "--api-port=");
      int& port = api ? cfg.apiPort : cfg.mcpPort;
      if (!parsePort(std::string_view(arg).substr(11), port))
        return fail(std::string("Error: ") + (api ? "--api-port=" : "--mcp-port=") +
                    " requires a port number (1-65535)");
    } else if (arg == "--show") {
      if (!hasNext || args[i + 1].empty()) return fail("Error: --show requires a show name");
      cfg.show = args[++i];
    } else if (startsWith(arg, "--show=")) {
      if (arg.size() == 7) return fail("Error: --show= requires a show name");
      cfg.show = arg.substr(7);
    } else if (arg == "-h" || arg == "--help") {
      out.action = CommandLineAction::help;
      return out;
    } else if (arg == "-v" || arg == "--version") {
      out.action = CommandLineAction::version;
      return out;
    } else if (arg == "-p" || arg == "--plugins-dir" || arg == "-c" || arg == "--config-dir") {
      if (!hasNext) return fail("Error: " + arg + " requires a path argument");
      (arg == "-p" || arg == "--plugins-dir" ? cfg.pluginsDir : out.configFolder) = args[++i];
    } else if (startsWith(arg, "--plugins-dir=")) {
      if (arg.size() == 14) return fail("Error: --plugins-dir= requires a path");
      cfg.pluginsDir = arg.substr(14);
    } else if (startsWith(arg, "--config-dir=")) {
      if (arg.size() == 13) return fail("Error: --config-dir= requires a path");
      out.configFolder = arg.substr(13);
    } else {
      return fail("Error: Unknown option '" + arg + "'");
    }
  }
  return out;
}

std::string usageText(std::string_view program) {
  static constexpr std::string_view kOptions[][2] = {
      {"  ", "-p, --plugins-dir <path>  An ADDITIONAL plugin directory, for this run only:"},
      {"", "prepended to the saved list (so it wins a filename"},
      {"", "collision) and never saved. The list itself lives in"},
      {"", "the Project window's Directories section, and is"},
      {"", "seeded on first launch with the build output dir"},
      {"  ", "-c, --config-dir <path>   Directory for all persisted state \u2014 tree.json,"},
      {"", "presets/, midi/, workspaces/. Default:"},
      {"", "$OVRAK_CONFIG_DIR, else %APPDATA%\\ovrak."},
      {"", "Point it at a scratch dir to run isolated"},
      {"      ", "--show <name>         Boot into this show (its name or its file's slug)"},
      {"", "instead of the one that was active. An unknown"},
      {"", "name is reported and the active show boots"},
      {"      ", "--headless            Run with no window and no interface: the project"},
      {"", "plays under MIDI control, Ctrl-C to stop"},
      {"      ", "--api-port <n>        Open the patch API on localhost:<n> (off by default)."},
      {"", "A line protocol for scripts and agents \u2014 see"},
      {"", "scripts/ovrakctl.py and docs/ovrak.md"},
      {"      ", "--mcp-port <n>        Serve MCP (Streamable HTTP, revision 2026-07-28) at"},
      {"", "http://127.0.0.1:<n>/mcp (off by default): the"},
      {"", "patch API's verbs as tools, the Help as resources"},
      {"      ", "--perf-log            Print one line per hitch (a tick that overran its"},
      {"", "budget) to stdout, rate-limited. Off by default"},
      {"      ", "--no-updates          No in-app update check this run (also"},
      {"", "OVRAK_NO_UPDATES=1 in the environment). A"},
      {"", "headless run never checks anyway."},
      {"      ", "--no-thumbnail-priming"},
      {"", "No background thumbnail captures this run (also"},
      {"", "OVRAK_NO_THUMBNAIL_PRIMING=1): a Library tile with"},
      {"", "no picture yet stays blank. For measurements."},
      {"      ", "--no-first-run-seed   Skip the first picture a fresh config dir boots"},
      {"", "with (Ovrak Plasma in Deck 1, a Black background,"},
      {"", "the Start workspace): every slot empty instead."},
      {"", "Also leaves out the bundled plugin, shader and"},
      {"", "component folders: only listed ones are scanned"},
      {"  ", "-h, --help                Show this help message"},
      {"  ", "-v, --version             Print the version (2026.11.11-beta) and exit"},
  };
  constexpr std::string_view kContinuation = "                            ";  // 28 blanks
  std::string text = "Usage: ";
  text.append(program);
  text += " [options]\n\nOptions:\n";
  for (const auto& row : kOptions) {
    text.append(row[0].empty() ? kContinuation : row[0]);
    text.append(row[1]);
    text += '\n';
  }
  text += '\n';
  return text;
}

void printUsage(const char* program) {
  std::cout << usageText(program ? program : "ovrak") << std::flush;
}

}  // namespace ovrak
