#include "ovrak/app/Entry.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include "ConfigFolder.h"
#include "QuitSignal.h"
#include "ovrak/Dirs.h"
#include "ovrak/Log.h"
#include "ovrak/app/Ovrak.h"
#include "ovrak/app/StartConfig.h"

namespace ovrak {

int programMain(int argc, char** argv) {
  // First of all: a Ctrl-C or SIGTERM during the slow start must become a
  // quit with its save, not the default death.
  app::installQuitSignalHandler();
  // The standard streams already belong to the terminal (or wherever they
  // were redirected); there is no console to attach here.
  std::vector<std::string> args(argv, argv + (argc > 0 ? argc : 0));
  if (args.empty()) args.emplace_back("ovrak");
  CommandLine line = parseCommandLine(args, [](const char* name) { return std::getenv(name); });

  switch (line.action) {
    case CommandLineAction::error:
      std::cerr << line.error << std::endl;
      printUsage(args[0].c_str());
      return 1;
    case CommandLineAction::help:
      printUsage(args[0].c_str());
      return 0;
    case CommandLineAction::version:
      std::cout << kVersionText << std::endl;
      return 0;
    case CommandLineAction::run:
      break;
  }

  if (!line.configFolder.empty() && !startup::useConfigFolder(line.configFolder)) {
    std::cerr << "Error: --config-dir is not a usable path: '" << line.configFolder << "'"
              << std::endl;
    return 1;
  }

  StartConfig config = line.config;
  log::install();
  log::setThreadTag(config.headless ? "main" : "ui");

  std::cout << "Ovrak " << kVersionText << (config.headless ? " (headless)" : "") << "\n"
            << "=====\n"
            << "config: " << dirs::configDir() << std::endl;

  config.title = "Ovrak " + std::string(kVersionText);
  app::setQuitSignalWake(app::quitAtOnceWake());  // cleared by the boot once it loads anything
  auto top = std::make_unique<Ovrak>(config);
  const int result = top->run();
  if (top->leftEngineRunning()) {
    // Everything is saved; the engine thread cannot be joined in time.
    std::cout << "Application terminated" << std::endl;
    std::cerr.flush();
    std::_Exit(0);
  }
  top.reset();
  if (result == 0) std::cout << "Application terminated" << std::endl;
  return result;
}

}  // namespace ovrak
