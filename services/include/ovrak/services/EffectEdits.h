#pragma once
// Edits of the effect stacks: the slot-level steps (append, trim, rotate,
// exchange, clear, write) and the command bodies built on them. Every body
// decides its refusal before its first change, so a refused edit leaves the
// tree as it was. Application thread only.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/services/Effects.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::effects {

using SlotDocs = std::vector<nlohmann::json>;

// Display name of a stack, e.g. "Deck 2 preview · Layer 1 · Mask".
std::string stackName(const StateTree& tree, int target);
// Empty when the stack may be edited, else the refusal.
std::string checkStack(const StateTree& tree, int target);
std::string checkRun(const StateTree& tree, int target, int from, int n);

// Slot-level steps.
bool removeSlotNode(StateTree& tree, int target, int pos);
bool appendSlots(StateTree& tree, int target, int n);
bool trimSlots(StateTree& tree, int target, int n, std::vector<int>* forgotten);
bool rotateSlot(StateTree& tree, int target, int from, int to, std::vector<SlotMove>* moves);
void exchangeSlots(StateTree& tree, int x, int y);
void clearSlot(StateTree& tree, int target, int pos);
void writeSlot(StateTree& tree, int target, int pos, const nlohmann::json& doc);
bool followSelection(StateTree& tree, int from, int to);
bool selectRun(StateTree& tree, int first, int n);
// The slot's stack may be edited and holds position effectSlot % 8.
bool slotExists(const StateTree& tree, int effectSlot);
// Keeps an effect selection on a slot that exists (the on-air twin of a
// preview slot that went, else its host) and its span within the stack.
bool keepSelection(StateTree& tree);

// Command bodies.
EditOutcome addSlots(StateTree& tree, int target, int at, int n);
EditOutcome removeSlots(StateTree& tree, int target, int from, int n);
EditOutcome clearSlots(StateTree& tree, int target, int from, int n);
EditOutcome moveRun(StateTree& tree, int target, int from, int n, int toTarget, int toPos, bool insert);
EditOutcome duplicateRun(StateTree& tree, int target, int from, int n);
EditOutcome loadEffect(StateTree& tree, int target, int at, std::string_view pluginId, bool insert);
EditOutcome copyRun(const StateTree& tree, int target, int from, int n, SlotDocs& docs);
EditOutcome pasteRun(StateTree& tree, int target, int at, const SlotDocs& docs);
EditOutcome pasteAll(StateTree& tree, int target, const SlotDocs& docs);

// The refusal each body would give, decided without changing anything
// (empty when the edit would be done).
std::string addRefusal(const StateTree& tree, int target, int at, int n);
std::string moveRefusal(const StateTree& tree, int target, int from, int n, int toTarget, int toPos, bool insert);
std::string duplicateRefusal(const StateTree& tree, int target, int from, int n);
std::string loadRefusal(const StateTree& tree, int target, int at, std::string_view pluginId, bool insert);
std::string pasteRefusal(const StateTree& tree, int target, int at, int n);
std::string pasteAllRefusal(const StateTree& tree, int target, int n);

// The plug-in check of effectLoad; role as Effects::roleOf gives it.
std::string pluginRefusal(std::string_view pluginId, int role);

}  // namespace ovrak::effects
