#pragma once
// What the application asks of one output slot. The output windows give it
// its fields; the main loop only carries it to the slot.

namespace ovrak {

struct OutputConfig {};

}  // namespace ovrak
