// The list of serial ports the system knows, for the port box.
#pragma once

#include <QStringList>

#include <functional>

// Where the names come from, in any order. Raises EComPort when the list
// cannot be read. Replaceable, so that tests can hand in their own lists.
using TPortListSource = std::function<QStringList()>;

// The serial devices the system knows (their /dev paths).
QStringList SystemSerialPorts();

// Replaces `list` with the names from `source`, sorted ascending by the
// user's locale, ignoring case (so COM10 comes before COM2). On failure the
// exception passes on and `list` is left as it was.
void ListSerialPorts(QStringList& list, const TPortListSource& source = SystemSerialPorts);
