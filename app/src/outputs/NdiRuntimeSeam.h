#pragma once
// Test seam of the NDI runtime loader: an in-process entry-point table takes
// the place of the installed library. The program never sets it.
#include "ovrak/app/NdiSink.h"

namespace ovrak::detail {

// Null goes back to the installed library. Only while no reference is held.
void setNdiRuntimeOverride(const NdiRuntime* runtime);
int ndiRuntimeReferences();

}  // namespace ovrak::detail
