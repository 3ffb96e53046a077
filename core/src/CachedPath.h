#pragma once
// A fixed path text parsed and interned once per call site, on first use.
#include "ovrak/Keys.h"

#define OVRAK_PATH(text)                            \
  ([]() -> const ::ovrak::Path& {                   \
    static const ::ovrak::Path cached = ::ovrak::paths::parse(text); \
    return cached;                                  \
  }())
