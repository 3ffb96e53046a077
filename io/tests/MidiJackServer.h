#pragma once
// A private JACK server on the dummy driver for the MIDI tests and benchmarks.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "MidiFakeApi.h"
#include "ovrak/protocols/MidiDevices.h"

extern char** environ;

namespace ovrak::protocols {

// Starts `program` with `args` (the name first), its standard output into /dev/null.
inline bool midiSpawnQuiet(const char* program, std::vector<std::string> args, pid_t& pid) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

// jackd -r -n <name> -d dummy, and JACK_DEFAULT_SERVER naming it for this
// process. libjack keeps at most eight server names and frees a name only
// when a server of the same name starts again, so the name is fixed and the
// test holds a CTest lock on it.
struct MidiJackServer {
  std::string name = "ovrak-midi-test";
  std::string period = "1024";  // frames at 48 kHz
  pid_t pid = -1;

  bool start() {
    if (::access("/usr/bin/jackd", X_OK) != 0) return false;
    ::signal(SIGPIPE, SIG_IGN);  // a server going away must not end the test program
    // Long client time-out and periods: on a loaded machine a slow client
    // would otherwise be thrown out and its socket closed under it.
    if (!midiSpawnQuiet("/usr/bin/jackd", {"jackd", "-r", "-t", "20000", "-n", name, "-d", "dummy", "-p", period}, pid))
      return false;
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    // libjack 0.126 can crash a client that joins a server still starting:
    // wait for the server's socket first, then for a client to join.
    const std::string socket = "/dev/shm/jack-" + std::to_string(::getuid()) + "/" + name + "/jack_0";
    if (!midiEventually([&] { return ::access(socket.c_str(), F_OK) == 0; })) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return midiEventually([] {
      std::string error;
      return rtMidiJackApi().makeOutput("ovrak probe", error) != nullptr;
    });
  }
  ~MidiJackServer() {
    ::unsetenv("JACK_DEFAULT_SERVER");
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }
};

}  // namespace ovrak::protocols
