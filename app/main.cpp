// The `ovrak` executable: everything happens in the app library's entry.
#include <cstdint>

#include "ovrak/app/Entry.h"

// Ask hybrid-graphics drivers for the high-performance GPU.
extern "C" {
__attribute__((visibility("default"), used)) std::uint32_t NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) std::uint32_t AmdPowerXpressRequestHighPerformance = 1;
}

int main(int argc, char** argv) { return ovrak::programMain(argc, argv); }
