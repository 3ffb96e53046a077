#include "ovrak/remote/RemoteServers.h"

#include <iostream>

namespace ovrak {

RemoteServer::~RemoteServer() { close(); }

bool RemoteServer::open(int port) {
  if (listener_.isOpen()) return true;
  if (port < 1 || port > 65535) {
    std::cerr << "ovrak: " << name_ << " port " << port << " out of range" << std::endl;
    error_ = "port " + std::to_string(port) + " out of range";
    return false;
  }
  error_.clear();
  std::string error;
  if (!listener_.open(port, error)) {
    std::cerr << "ovrak: " << name_ << " " << error << std::endl;
    error_ = std::move(error);
    return false;
  }
  opened();
  std::cout << "ovrak: " << name_ << " listening on " << port << std::endl;
  return true;
}

void RemoteServer::close() {
  clients_.clear();
  listener_.close();
}

}  // namespace ovrak
