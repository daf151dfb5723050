// The list of serial ports the system knows, for the port box.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Where the names come from (UTF-8), in any order. Raises EComPort when the
// list cannot be read. Replaceable, so that tests can hand in their own lists.
using TPortListSource = std::function<std::vector<std::string>()>;

// The serial devices the system knows (their /dev paths).
std::vector<std::string> SystemSerialPorts();

// Replaces `list` with the names from `source`, sorted ascending by the
// user's locale, ignoring case (so COM10 comes before COM2). On failure the
// exception passes on and `list` is left as it was.
void ListSerialPorts(std::vector<std::string>& list, const TPortListSource& source = SystemSerialPorts);
