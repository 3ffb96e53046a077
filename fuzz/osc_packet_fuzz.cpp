// Any datagram through the OSC decoder; each decoded message written back
// and decoded again, and its address matched against a pattern taken from
// the input (run with -timeout=1: the matcher must stay polynomial).
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ovrak/protocols/OscCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<ovrak::protocols::OscMessage> out;
  ovrak::protocols::parseOscPacket(data, static_cast<int>(size), "10.0.0.1", 1.0, out);
  std::uint8_t buffer[1024];
  for (const auto& m : out) {
    if (m.address.empty() || m.address[0] != '/' || m.values.size() != m.hasValue.size()) std::abort();
    (void)ovrak::protocols::describeOscMessage(m);
    const float value = m.values.empty() ? 0.f : m.values[0];
    const int n = ovrak::protocols::writeOscFloat(buffer, sizeof buffer, m.address, value);
    if (n > static_cast<int>(sizeof buffer)) std::abort();
    if (n > 0) {
      std::vector<ovrak::protocols::OscMessage> again;
      ovrak::protocols::parseOscPacket(buffer, n, "", 0.0, again);
      if (again.size() != 1 || again[0].address != m.address || again[0].values.size() != 1) std::abort();
    }
  }
  // The input split at its first NUL: pattern, then address.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\0');
  if (cut != std::string_view::npos) {
    const std::string_view pattern = text.substr(0, cut);
    const std::string_view address = text.substr(cut + 1);
    const bool matched = ovrak::protocols::oscPatternMatch(pattern, address);
    if (!ovrak::protocols::hasOscPatternChars(pattern) && matched != (pattern == address)) std::abort();
  }
  return 0;
}
