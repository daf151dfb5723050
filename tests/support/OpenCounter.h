// Counts the opens of a file (a device node) by anyone, from the moment it is
// made, through an inotify watch on the path. Closes are watched too: inotify
// folds an event into an identical unread one just before it, so two opens
// count as two when a close comes between them (as when a device is opened
// to be checked, closed, and opened again), and as one only when the first
// is still open at the second.
#pragma once

#include <QString>

class OpenCounter {
public:
    explicit OpenCounter(const QString& path);
    ~OpenCounter();
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool Watching() const { return fWatch >= 0; }
    // Opens seen so far.
    int Opens();

private:
    int fInotify = -1;
    int fWatch = -1;
    int fOpens = 0;
};
