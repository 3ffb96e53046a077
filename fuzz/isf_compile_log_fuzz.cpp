// The compile-log parser and formatter on arbitrary driver logs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ovrak/isf/CompileLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  auto entries = ovrak::isf::parseCompileLog(log);
  ovrak::isf::attributeToSource(entries, 1);
  (void)ovrak::isf::formatCompileEntries(entries, "a.fs", "a.vs");
  (void)ovrak::isf::formatCompileLog(log, "a.fs", "a.vs");
  return 0;
}
