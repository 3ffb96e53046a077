#include <gtest/gtest.h>

#include "MidiFakeApi.h"
#include "ovrak/protocols/MidiDevices.h"

namespace ovrak::protocols {
namespace {

TEST(MidiDevices, PortKeysAreSanitisedAndNumberedInIndexOrder) {
  MidiFakeBus bus;
  bus.setPorts({"Pad Controller 2", "Pad/Controller:2", "", "\xC3\xA9\xC3\xA9", "Pad Controller 2", "x-1.b_c"}, {});
  MidiFakeConnection connection(bus, true);
  const std::vector<MidiPortInfo> ports = enumerateMidiPorts(connection);
  const std::vector<std::string> keys{"Pad_Controller_2", "Pad_Controller_2#2", "port", "____",
                                      "Pad_Controller_2#3", "x-1.b_c"};
  ASSERT_EQ(ports.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(ports[i].key, keys[i]);
    EXPECT_EQ(ports[i].index, int(i));
  }
  EXPECT_EQ(ports[1].name, "Pad/Controller:2");
}

// Everything the input body hands over, with the body on its own thread.
struct MidiBodyRig {
  MidiFakeBus bus;
  MidiFakeApi api{bus};
  MidiPortList lastList;
  int lists = 0;

  bool listArrived(io::Mailbox<MidiPortList>& box) {
    if (auto l = box.take()) {
      lastList = *l;
      ++lists;
      return true;
    }
    return false;
  }
};

TEST(MidiDevices, InputListsPortsOnChangeAndQueuesMessagesOfEveryLength) {
  MidiBodyRig rig;
  MidiInput input(rig.api, nullptr);
  // No port at all: no list is ever posted. Seen by a second body started
  // after a full rescan of the first would have posted.
  input.config.post(MidiInputConfig{{"Pad"}, {}, {}, {}});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(input.portList.take());

  rig.bus.setPorts({"Pad"}, {});
  ASSERT_TRUE(midiEventually([&] { return rig.listArrived(input.portList); }));
  EXPECT_EQ(rig.lastList, (MidiPortList{{"Pad", "Pad"}}));
  ASSERT_TRUE(midiEventually([&] { return rig.bus.openedCount("Pad") == 1; }));
  rig.bus.queue("Pad", {0xB0, 7, 100});
  rig.bus.queue("Pad", {0xC2, 5});
  rig.bus.queue("Pad", {0xF6});
  std::vector<MidiInputEvent> events;
  ASSERT_TRUE(midiEventually([&] {
    for (auto& e : input.events.takeAll()) events.push_back(e);
    return events.size() == 3;
  }));
  struct Want {
    std::uint8_t status, data1, data2;
  };
  const Want want[] = {{0xB0, 7, 100}, {0xC2, 5, 0}, {0xF6, 0, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].port, "Pad");
    EXPECT_EQ(events[i].status, want[i].status);
    EXPECT_EQ(events[i].data1, want[i].data1);
    EXPECT_EQ(events[i].data2, want[i].data2);
  }

  // A second device of the same name is listed as Pad#2; the vanished first
  // one closes at the rescan that no longer lists it.
  rig.bus.setPorts({"Other", "Pad"}, {});
  ASSERT_TRUE(midiEventually([&] { return rig.listArrived(input.portList); }));
  EXPECT_EQ(rig.lastList, (MidiPortList{{"Other", "Other"}, {"Pad", "Pad"}}));
  rig.bus.setPorts({"Other"}, {});
  ASSERT_TRUE(midiEventually([&] { return rig.listArrived(input.portList); }));
  rig.bus.queue("Pad", {0x90, 60, 1});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(input.events.takeAll().empty());
  EXPECT_EQ(rig.lists, 3);  // nothing posted while unchanged
}

TEST(MidiDevices, OutputSendsTwoOrThreeBytesAndDropsUnopenedPorts) {
  MidiBodyRig rig;
  rig.bus.setPorts({}, {"Lights", "Other"});
  MidiOutput output(rig.api);
  output.config.post({"Lights"});
  ASSERT_TRUE(midiEventually([&] { return rig.bus.openedCount("Lights", false) == 1; }));
  output.sends.push({"Other", 0xB0, 1, 2});
  output.sends.push({"Lights", 0xC3, 9, 99});
  output.sends.push({"Lights", 0xD0, 40, 99});
  output.sends.push({"Lights", 0x91, 60, 127});
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sent;
  ASSERT_TRUE(midiEventually([&] {
    for (auto& s : rig.bus.takeSent()) sent.push_back(s);
    return sent.size() >= 3;
  }));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].second, (std::vector<std::uint8_t>{0xC3, 9}));
  EXPECT_EQ(sent[1].second, (std::vector<std::uint8_t>{0xD0, 40}));
  EXPECT_EQ(sent[2].second, (std::vector<std::uint8_t>{0x91, 60, 127}));
  for (const auto& s : sent) EXPECT_EQ(s.first, "Lights");
}

TEST(MidiDevices, UnavailableLibraryIsSaidOnceAndTheBodyStops) {
  MidiBodyRig rig;
  rig.bus.unavailable = true;
  testing::internal::CaptureStderr();
  {
    MidiInput input(rig.api, nullptr);
    MidiOutput output(rig.api);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("MidiInput: RtMidi unavailable, MIDI disabled: no MIDI here\n"), std::string::npos);
  EXPECT_NE(said.find("MidiOutput: RtMidi unavailable, MIDI feedback disabled: no MIDI here\n"), std::string::npos);
}

TEST(MidiDevices, ClockOfTheChosenPortReachesTheExchange) {
  MidiBodyRig rig;
  rig.bus.setPorts({"Clock", "Other"}, {});
  MidiSyncExchange sync;
  MidiInput input(rig.api, &sync);
  input.config.post(MidiInputConfig{{}, {"Clock", "Other"}, "Clock", {}});
  ASSERT_TRUE(midiEventually([&] { return rig.bus.openedCount("Clock") == 1 && rig.bus.openedCount("Other") == 1; }));
  // A clock on the other port is read and dropped.
  rig.bus.queue("Other", {0xFA});
  for (int i = 0; i < 48; ++i) rig.bus.queue("Other", {0xF8});
  ASSERT_TRUE(midiEventually([&] {
    std::lock_guard lock(rig.bus.mutex);
    return rig.bus.waiting["Other"].empty();
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pass that drained it has ended
  {
    std::lock_guard lock(sync.latest.mutex);
    EXPECT_FALSE(sync.latest.clockSeen);
  }
  EXPECT_FALSE(sync.clock.take());
  rig.bus.queue("Clock", {0xFA});
  for (int i = 0; i < 48; ++i) rig.bus.queue("Clock", {0xF8});
  ASSERT_TRUE(midiEventually([&] {
    std::lock_guard lock(sync.latest.mutex);
    return sync.latest.clockSeen && sync.latest.clock.running;
  }));
  EXPECT_TRUE(sync.clock.take());
  std::lock_guard lock(sync.latest.mutex);
  EXPECT_FALSE(sync.latest.timecodeSeen);
}

}  // namespace
}  // namespace ovrak::protocols
