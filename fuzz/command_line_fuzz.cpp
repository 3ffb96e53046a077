// Argument vectors built from the input (NUL separates arguments; the first
// two are the values of OVRAK_NO_UPDATES and OVRAK_NO_THUMBNAIL_PRIMING) through
// the command line reader, and the preview rate text through parseThumbHz.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/PreviewPacing.h"
#include "ovrak/app/StartConfig.h"

using namespace ovrak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const int hz = parseThumbHz(parts[0].c_str());
  if (hz < -1 || hz > 2) std::abort();
  (void)parseThumbHz(nullptr);

  std::vector<std::string> args{"ovrak"};
  for (std::size_t i = 2; i < parts.size(); ++i) args.push_back(parts[i]);
  const std::string noUpdates = parts[0];
  const std::string noPriming = parts.size() > 1 ? parts[1] : std::string();
  const EnvLookup env = [&](const char* key) -> const char* {
    if (std::string_view(key) == "OVRAK_NO_UPDATES") return noUpdates.empty() ? nullptr : noUpdates.c_str();
    if (std::string_view(key) == "OVRAK_NO_THUMBNAIL_PRIMING") return noPriming.empty() ? nullptr : noPriming.c_str();
    return nullptr;
  };
  const CommandLine cl = parseCommandLine(args, env);
  if ((cl.action == CommandLineAction::error) == cl.error.empty()) std::abort();
  if (cl.action == CommandLineAction::run) {
    if (cl.config.apiPort < 0 || cl.config.apiPort > 65535) std::abort();
    if (cl.config.mcpPort < 0 || cl.config.mcpPort > 65535) std::abort();
  }
  int port = 0;
  if (parsePort(parts.back(), port) && (port < 1 || port > 65535)) std::abort();
  return 0;
}
