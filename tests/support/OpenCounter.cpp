/*
 * Opens() drains the queued inotify events without waiting and adds the opens among them to a
 * running total, so each call returns the count since construction.
 */
#include "support/OpenCounter.h"

#include <sys/inotify.h>
#include <unistd.h>

OpenCounter::OpenCounter(const QString& path) {
    fInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fInotify >= 0) fWatch = ::inotify_add_watch(fInotify, path.toLocal8Bit().constData(), IN_OPEN | IN_CLOSE);
}

OpenCounter::~OpenCounter() {
    if (fInotify >= 0) ::close(fInotify);
}

int OpenCounter::Opens() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = fInotify < 0 ? -1 : ::read(fInotify, buffer, sizeof buffer);
        if (n <= 0) break;
        for (const char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->mask & IN_OPEN) ++fOpens;
            // Records vary in length: len bytes of name follow the fixed part.
            p += sizeof(inotify_event) + event->len;
        }
    }
    return fOpens;
}
