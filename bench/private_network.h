#pragma once

namespace bench {

// Moves this process into a network namespace of its own with its loopback up, so that nothing
// else on a shared machine sends traffic through it or holds the port, and a capture sees the
// benchmark alone. Only before any thread starts: the namespace is the calling thread's.
// False when it cannot have one (not root); ends the program when the loopback stays down.
bool enter_private_network();

} // namespace bench
