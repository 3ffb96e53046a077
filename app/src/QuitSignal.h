#pragma once
// The interrupt and terminate signals, turned into one process-wide flag that
// the main loop reads. The handler does nothing else.

namespace ovrak::app {

// Installs the handler for SIGINT and SIGTERM; calling it again is harmless.
void installQuitSignalHandler();
// True once a signal arrived (it stays set).
bool quitSignalRaised();
// Clears the flag; for a process that runs the loop more than once.
void resetQuitSignal();

}  // namespace ovrak::app
