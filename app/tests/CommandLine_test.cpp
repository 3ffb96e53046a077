#include <gtest/gtest.h>

#include <map>

#include "ovrak/app/StartConfig.h"

namespace ovrak {
namespace {

CommandLine parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), "ovrak");
  return parseCommandLine(args, [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(ParsePort, AcceptsOnlyOneToFiveDigitsInRange) {
  struct Row {
    const char* text;
    bool ok;
    int value;
  } rows[] = {{"1", true, 1},        {"80", true, 80},      {"00080", true, 80},
              {"65535", true, 65535}, {"0", false, 0},       {"65536", false, 0},
              {"-1", false, 0},       {"8a", false, 0},      {"", false, 0},
              {"000080", false, 0},   {" 80", false, 0},     {"+80", false, 0}};
  for (const Row& r : rows) {
    int port = -7;
    EXPECT_EQ(parsePort(r.text, port), r.ok) << r.text;
    EXPECT_EQ(port, r.ok ? r.value : -7) << r.text;
  }
}

TEST(CommandLine, DefaultsAndEveryOption) {
  CommandLine none = parse({});
  EXPECT_EQ(none.action, CommandLineAction::run);
  EXPECT_FALSE(none.config.headless);
  EXPECT_EQ(none.config.width, 1280);
  EXPECT_EQ(none.config.height, 720);
  EXPECT_EQ(none.config.title, "Ovrak");
  EXPECT_TRUE(none.config.updates);
  EXPECT_TRUE(none.config.thumbnailPriming);
  EXPECT_TRUE(none.config.firstRunSeed);

  CommandLine all = parse({"--headless", "--perf-log", "--no-first-run-seed", "--no-updates",
                           "--no-thumbnail-priming", "--api-port", "9770", "--mcp-port=00080",
                           "--show", "Live", "-p", "/plug", "-c", "/cfg"});
  ASSERT_EQ(all.action, CommandLineAction::run) << all.error;
  EXPECT_TRUE(all.config.headless);
  EXPECT_TRUE(all.config.perfLog);
  EXPECT_FALSE(all.config.firstRunSeed);
  EXPECT_FALSE(all.config.updates);
  EXPECT_FALSE(all.config.thumbnailPriming);
  EXPECT_EQ(all.config.apiPort, 9770);
  EXPECT_EQ(all.config.mcpPort, 80);
  EXPECT_EQ(all.config.show, "Live");
  EXPECT_EQ(all.config.pluginsDir, "/plug");
  EXPECT_EQ(all.configFolder, "/cfg");

  CommandLine eq = parse({"--plugins-dir=/a", "--config-dir=/b", "--show=S", "--api-port=1",
                          "--show=T", "--plugins-dir", "/c"});
  ASSERT_EQ(eq.action, CommandLineAction::run) << eq.error;
  EXPECT_EQ(eq.config.pluginsDir, "/c");  // a repeated option overwrites
  EXPECT_EQ(eq.configFolder, "/b");
  EXPECT_EQ(eq.config.show, "T");
  EXPECT_EQ(eq.config.apiPort, 1);
}

TEST(CommandLine, ValuesAreConsumedNotReadAsOptions) {
  CommandLine c = parse({"-p", "--headless", "--show", "--help"});
  ASSERT_EQ(c.action, CommandLineAction::run);
  EXPECT_EQ(c.config.pluginsDir, "--headless");
  EXPECT_FALSE(c.config.headless);
  EXPECT_EQ(c.config.show, "--help");

  CommandLine empty = parse({"-p", "", "-c", ""});
  ASSERT_EQ(empty.action, CommandLineAction::run);
  EXPECT_EQ(empty.config.pluginsDir, "");
  EXPECT_EQ(empty.configFolder, "");
}

TEST(CommandLine, ErrorsCarryTheirMessage) {
  struct Row {
    std::vector<std::string> args;
    const char* error;
  } rows[] = {
      {{"--api-port"}, "Error: --api-port requires a port number (1-65535)"},
      {{"--api-port", "0"}, "Error: --api-port requires a port number (1-65535)"},
      {{"--api-port", "65536"}, "Error: --api-port requires a port number (1-65535)"},
      {{"--api-port", "-1"}, "Error: --api-port requires a port number (1-65535)"},
      {{"--api-port="}, "Error: --api-port= requires a port number (1-65535)"},
      {{"--api-port=9x"}, "Error: --api-port= requires a port number (1-65535)"},
      {{"--mcp-port", "abc"}, "Error: --mcp-port requires a port number (1-65535)"},
      {{"--mcp-port="}, "Error: --mcp-port= requires a port number (1-65535)"},
      {{"--show"}, "Error: --show requires a show name"},
      {{"--show", ""}, "Error: --show requires a show name"},
      {{"--show="}, "Error: --show= requires a show name"},
      {{"-p"}, "Error: -p requires a path argument"},
      {{"--plugins-dir"}, "Error: --plugins-dir requires a path argument"},
      {{"-c"}, "Error: -c requires a path argument"},
      {{"--config-dir"}, "Error: --config-dir requires a path argument"},
      {{"--plugins-dir="}, "Error: --plugins-dir= requires a path"},
      {{"--config-dir="}, "Error: --config-dir= requires a path"},
      {{"--headless=1"}, "Error: Unknown option '--headless=1'"},
      {{"-x"}, "Error: Unknown option '-x'"},
      {{"-H"}, "Error: Unknown option '-H'"},
      {{"--Help"}, "Error: Unknown option '--Help'"},
      {{"--bogus", "-v"}, "Error: Unknown option '--bogus'"},
  };
  for (const Row& r : rows) {
    CommandLine c = parse(r.args);
    EXPECT_EQ(c.action, CommandLineAction::error) << r.args[0];
    EXPECT_EQ(c.error, r.error) << r.args[0];
  }
}

TEST(CommandLine, HelpAndVersionStopBeforeLaterErrors) {
  EXPECT_EQ(parse({"-v", "--bogus"}).action, CommandLineAction::version);
  EXPECT_EQ(parse({"--version"}).action, CommandLineAction::version);
  EXPECT_EQ(parse({"-h", "--api-port=0"}).action, CommandLineAction::help);
  EXPECT_EQ(parse({"--headless", "--help", "-v"}).action, CommandLineAction::help);
}

TEST(CommandLine, EnvironmentSwitchesAndOptionsOnlyTurnOff) {
  struct Row {
    const char* value;
    bool on;
  } rows[] = {{"0", true}, {"", true}, {"1", false}, {"yes", false}, {"0ff", true}, {"no", false}};
  for (const Row& r : rows) {
    CommandLine c = parse({}, {{"OVRAK_NO_UPDATES", r.value}, {"OVRAK_NO_THUMBNAIL_PRIMING", r.value}});
    EXPECT_EQ(c.config.updates, r.on) << r.value;
    EXPECT_EQ(c.config.thumbnailPriming, r.on) << r.value;
  }
  CommandLine c = parse({"--no-updates"}, {{"OVRAK_NO_UPDATES", "0"}});
  EXPECT_FALSE(c.config.updates);
}

TEST(Usage, LayoutOfTheText) {
  const std::string text = usageText("./ovrak");
  EXPECT_EQ(text.rfind("Usage: ./ovrak [options]\n\nOptions:\n  -p, --plugins-dir <path>  ", 0), 0u);
  EXPECT_NE(text.find("\n                            prepended to the saved list"), std::string::npos);
  EXPECT_NE(text.find("      --mcp-port <n>        Serve MCP (Streamable HTTP, revision 2026-07-28) at\n"
                      "                            http://127.0.0.1:<n>/mcp (off by default): the\n"),
            std::string::npos);
  EXPECT_NE(text.find("Directory for all persisted state \xE2\x80\x94 tree.json,"), std::string::npos);
  EXPECT_NE(text.find("$OVRAK_CONFIG_DIR, else %APPDATA%\\ovrak.\n"), std::string::npos);
  const std::string tail = "  -v, --version             Print the version (2026.11.11-beta) and exit\n\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // 3 header lines, 36 option lines, the closing empty line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 36 + 1);
}

}  // namespace
}  // namespace ovrak
