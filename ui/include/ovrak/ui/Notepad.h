#pragma once
// The notepad: free-text notes kept in the tree under "notepad", so the
// Notepad window and every other client of the tree share them. The service
// keeps that part of the tree well formed and runs "noteAdd" and
// "noteRemove". Tree functions: the tree owner's thread.
#include <memory>
#include <string>
#include <vector>

namespace ovrak {

class Service;
class StateTree;
struct ServiceSpec;
struct ServiceWiring;

// Texts of the consecutive notes "0", "1", …; a note without text reads as empty.
std::vector<std::string> readNotes(const StateTree& tree);
// Makes the tree hold exactly these notes; other children of notepad/notes go.
void writeNotes(StateTree& tree, const std::vector<std::string>& texts);
int countNotes(const StateTree& tree);
void setSelectedNote(StateTree& tree, int index);

void declareNotepad(StateTree& tree);
void makeNotepad(std::unique_ptr<Service>& out, const ServiceWiring& wiring);
// Puts the notepad's declare and factory into its catalog entry.
void installNotepad(std::vector<ServiceSpec>& specs);

}  // namespace ovrak
