// TAvahiQtPoll: Avahi's event-loop interface (AvahiPoll) over Qt's event
// loop, so that Avahi's client library runs on the bridge's own loop: each
// watch is a pair of QSocketNotifiers (read, write), each timeout a
// single-shot QTimer. Every callback runs on the loop's thread, beside the
// sessions. Avahi may update or free a watch or a timeout from inside its own
// callback; nothing here touches one after its callback has been called.
#pragma once

#include <avahi-common/watch.h>

#include <QObject>

#include <cstddef>
#include <set>

class TAvahiQtPoll {
public:
    TAvahiQtPoll();
    // Whatever Avahi has not freed is freed here: free the clients first.
    ~TAvahiQtPoll();
    TAvahiQtPoll(const TAvahiQtPoll&) = delete;
    TAvahiQtPoll& operator=(const TAvahiQtPoll&) = delete;

    // What avahi_client_new takes.
    const AvahiPoll* Api() const { return &fApi; }

    // The watches and timeouts that Avahi holds now.
    std::size_t Watches() const { return fWatches.size(); }
    std::size_t Timeouts() const { return fTimeouts.size(); }

private:
    friend struct TAvahiQtPollAccess;
    AvahiPoll fApi{};
    // The notifiers' and timers' parent: what is freed while its signal is
    // being delivered is deleted later, or with this.
    QObject fOwner;
    std::set<AvahiWatch*> fWatches;
    std::set<AvahiTimeout*> fTimeouts;
};
