#pragma once
// The frame's context handed to the user interface's window bodies and to the
// entities' user-interface parts. Main thread.
namespace ovrak {

class ViewTable;
class UiTree;

struct UiCtx {
  const ViewTable* views = nullptr;  // the snapshot's published views
  UiTree* tree = nullptr;            // the frame's tree copy and outbox
};

}  // namespace ovrak
