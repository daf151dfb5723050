/*
 * Gives Avahi a table of plain functions that make, change and free its watches and timeouts, each
 * backed by Qt objects. A socket event goes from a notifier through Dispatch to Avahi's callback;
 * a timeout goes there straight from its timer. Two sets record what is still held, so that the
 * destructor can free the rest. Freeing cuts the Qt object's connections first, since the
 * connected lambdas hold bare pointers to the structs that are then deleted.
 */
#include "instrument/mdns/AvahiQtPoll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <climits>
#include <cstdint>
#include <poll.h>
#include <sys/time.h>

// The poll interface leaves these two types to whoever provides it.
struct AvahiWatch {
    TAvahiQtPoll* Poll;
    int Fd;
    AvahiWatchEvent Wanted;
    // What the last dispatch saw, kept for WatchGetEvents; 0 until the first one.
    AvahiWatchEvent Happened;
    AvahiWatchCallback Callback;
    void* Userdata;
    QSocketNotifier* Read;
    QSocketNotifier* Write;
};

struct AvahiTimeout {
    TAvahiQtPoll* Poll;
    QTimer* Timer;
    AvahiTimeoutCallback Callback;
    void* Userdata;
};

// The functions are static because AvahiPoll takes plain function pointers; its userdata leads
// back to the TAvahiQtPoll, whose private sets they reach as a friend.
struct TAvahiQtPollAccess {
    static TAvahiQtPoll& Of(const AvahiPoll* api) { return *static_cast<TAvahiQtPoll*>(api->userdata); }

    // A direction that is not wanted must be off: a socket is writable nearly all the time, and an
    // enabled write notifier would keep waking the loop.
    static void Enable(AvahiWatch* w) {
        w->Read->setEnabled(w->Wanted & AVAHI_WATCH_IN);
        w->Write->setEnabled(w->Wanted & AVAHI_WATCH_OUT);
    }

    // A notifier fired: what happened, as poll(2) says it now (Qt reports a
    // hang-up or an error as readiness, and a notifier may fire late), then
    // the callback, after which `w` may be gone.
    static void Dispatch(AvahiWatch* w) {
        // Avahi's watch flags have the values of poll's own, so they pass without translation. The
        // timeout of 0 keeps the loop from blocking, and hang-ups and errors are reported even
        // though they are not asked for.
        pollfd p{w->Fd, static_cast<short>(w->Wanted & (AVAHI_WATCH_IN | AVAHI_WATCH_OUT)), 0};
        if (::poll(&p, 1, 0) <= 0) return;
        const auto happened =
            static_cast<AvahiWatchEvent>(p.revents & (AVAHI_WATCH_IN | AVAHI_WATCH_OUT | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP));
        if (!happened) return;
        // Stored before the callback, so that WatchGetEvents gives the same answer when called
        // from inside it.
        w->Happened = happened;
        w->Callback(w, w->Fd, happened, w->Userdata);
    }

    static AvahiWatch* WatchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback,
                                void* userdata) {
        TAvahiQtPoll& poll = Of(api);
        auto* w = new AvahiWatch{&poll, fd, event, static_cast<AvahiWatchEvent>(0), callback, userdata,
                                 new QSocketNotifier(fd, QSocketNotifier::Read, &poll.fOwner),
                                 new QSocketNotifier(fd, QSocketNotifier::Write, &poll.fOwner)};
        QObject::connect(w->Read, &QSocketNotifier::activated, w->Read, [w] { Dispatch(w); });
        QObject::connect(w->Write, &QSocketNotifier::activated, w->Write, [w] { Dispatch(w); });
        // A new notifier starts enabled; this turns off the direction Avahi did not ask for.
        Enable(w);
        poll.fWatches.insert(w);
        return w;
    }

    static void WatchUpdate(AvahiWatch* w, AvahiWatchEvent event) {
        w->Wanted = event;
        Enable(w);
    }

    static AvahiWatchEvent WatchGetEvents(AvahiWatch* w) { return w->Happened; }

    static void WatchFree(AvahiWatch* w) {
        w->Poll->fWatches.erase(w);
        Retire(w->Read);
        Retire(w->Write);
        delete w;
    }

    // Absolute time, as gettimeofday(2) counts it, to milliseconds from now.
    static void Arm(AvahiTimeout* t, const timeval* tv) {
        // No time means the timeout is disabled but kept, until an update arms it again.
        if (!tv) {
            t->Timer->stop();
            return;
        }
        timeval now{};
        ::gettimeofday(&now, nullptr);
        const std::int64_t us =
            (static_cast<std::int64_t>(tv->tv_sec) - now.tv_sec) * 1000000 + (tv->tv_usec - now.tv_usec);
        // Rounded up, so that the timer is not set short of the due time: 1500 us left gives (1500
        // + 999) / 1000 = 2 ms. A time already past gives 0, which fires on the next turn of the
        // loop. The cap below keeps a far-off time from overflowing the int.
        const std::int64_t ms = us <= 0 ? 0 : (us + 999) / 1000;
        t->Timer->start(static_cast<int>(ms > INT_MAX ? INT_MAX : ms));
    }

    static AvahiTimeout* TimeoutNew(const AvahiPoll* api, const timeval* tv, AvahiTimeoutCallback callback,
                                    void* userdata) {
        TAvahiQtPoll& poll = Of(api);
        auto* t = new AvahiTimeout{&poll, new QTimer(&poll.fOwner), callback, userdata};
        t->Timer->setSingleShot(true); // expired, it stays off until updated
        t->Timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(t->Timer, &QTimer::timeout, t->Timer, [t] { t->Callback(t, t->Userdata); });
        Arm(t, tv);
        poll.fTimeouts.insert(t);
        return t;
    }

    static void TimeoutUpdate(AvahiTimeout* t, const timeval* tv) { Arm(t, tv); }

    static void TimeoutFree(AvahiTimeout* t) {
        t->Poll->fTimeouts.erase(t);
        // Retire switches off only notifiers, so the timer is stopped here.
        t->Timer->stop();
        Retire(t->Timer);
        delete t;
    }

    // Silenced now, deleted once its signal (which may be what called us)
    // has been delivered.
    static void Retire(QObject* object) {
        object->disconnect();
        if (auto* n = qobject_cast<QSocketNotifier*>(object)) n->setEnabled(false);
        object->deleteLater();
    }
};

// The table holds this object's address, so the object must stay in place, uncopied, as long as a
// client uses Api().
TAvahiQtPoll::TAvahiQtPoll() {
    fApi.userdata = this;
    fApi.watch_new = &TAvahiQtPollAccess::WatchNew;
    fApi.watch_update = &TAvahiQtPollAccess::WatchUpdate;
    fApi.watch_get_events = &TAvahiQtPollAccess::WatchGetEvents;
    fApi.watch_free = &TAvahiQtPollAccess::WatchFree;
    fApi.timeout_new = &TAvahiQtPollAccess::TimeoutNew;
    fApi.timeout_update = &TAvahiQtPollAccess::TimeoutUpdate;
    fApi.timeout_free = &TAvahiQtPollAccess::TimeoutFree;
}

// Each free erases its own entry, so the loops take begin() afresh until the set is empty; a
// running iterator would be invalidated by the erase.
TAvahiQtPoll::~TAvahiQtPoll() {
    while (!fWatches.empty()) TAvahiQtPollAccess::WatchFree(*fWatches.begin());
    while (!fTimeouts.empty()) TAvahiQtPollAccess::TimeoutFree(*fTimeouts.begin());
    // fOwner's destructor deletes the notifiers and timers still waiting.
}
