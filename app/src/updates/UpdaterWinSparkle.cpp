#include "UpdaterWinSparkle.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "ovrak/schema/ExecutableDir.h"

namespace ovrak {
namespace {

void sparkleLogLine(const std::string& text) { std::cout << "updater: " << text << std::endl; }

}  // namespace

std::string trimSpace(const std::string& text) {
  const char* space = " \t\r\n";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

UpdateIni readUpdateIni(const std::string& folder) {
  UpdateIni ini;
  std::ifstream in(std::filesystem::path(folder) / "update.ini", std::ios::binary);
  if (!in) return ini;
  ini.found = true;
  std::string line;
  while (std::getline(in, line)) {
    line = trimSpace(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trimSpace(line.substr(0, eq));
    std::string value = trimSpace(line.substr(eq + 1));
    if (key == "feedBase") {
      ini.feedBase = std::move(value);
    } else if (key == "publicKey") {
      ini.publicKey = std::move(value);
    } else if (key == "version") {
      ini.version = std::move(value);
    } else if (key == "buildVersion") {
      ini.buildVersion = std::move(value);
    }
  }
  while (!ini.feedBase.empty() && ini.feedBase.back() == '/') ini.feedBase.pop_back();
  return ini;
}

UpdaterWinSparkle::UpdaterWinSparkle(std::string folder) : folder_(std::move(folder)) {}

UpdaterWinSparkle::~UpdaterWinSparkle() { stop(); }

bool UpdaterWinSparkle::start(const UpdaterConfig& config) {
  if (running_) return true;
  if (!channelSet_) channel_ = config.channel;
  version_ = config.version;
  buildVersion_ = config.buildVersion;
  ignoredVersion_ = config.ignoredVersion;
  const std::string folder = folder_.empty() ? dirs::executableDir() : folder_;
  const UpdateIni ini = readUpdateIni(folder);
  if (!ini.found || ini.feedBase.empty()) {
    dormantReason_ = "Updates are off: this build has no update feed.";
    sparkleLogLine("dormant \u2014 no feedBase in " + (std::filesystem::path(folder) / "update.ini").string());
    return false;
  }
  if (ini.publicKey.empty()) {
    dormantReason_ = "Updates are off: this build has no signing key.";
    sparkleLogLine("dormant \u2014 no publicKey in update.ini");
    return false;
  }
  // Configured, but the installing library exists only on Windows.
  feedBase_ = ini.feedBase;
  if (!ini.version.empty()) version_ = ini.version;
  if (!ini.buildVersion.empty()) buildVersion_ = ini.buildVersion;
  dormantReason_ = "Updates are off: the native updater is not available on this platform.";
  sparkleLogLine("dormant \u2014 WinSparkle is not available on this platform");
  return false;
}

void UpdaterWinSparkle::setChannel(const std::string& channel) {
  if (channelSet_ && channel == channel_) return;
  channelSet_ = true;
  channel_ = channel;
  sparkleLogLine("channel: " + channel);
}

void UpdaterWinSparkle::checkNow() {
  if (!running_) sparkleLogLine("check requested, but the updater is not running (" + dormantReason_ + ")");
}

std::string UpdaterWinSparkle::statusText() const {
  return dormantReason_.empty() ? std::string("Updates are off.") : dormantReason_;
}

void UpdaterWinSparkle::stop() { running_ = false; }

}  // namespace ovrak
