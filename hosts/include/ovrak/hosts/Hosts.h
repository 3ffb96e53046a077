#pragma once
// The application installs the hosts' makers into the engine once, before the
// engine starts; until a kind has a host here, layers naming it wait.
namespace ovrak::hosts {

void installHostMakers();

}  // namespace ovrak::hosts
