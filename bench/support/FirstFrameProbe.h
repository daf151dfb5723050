// Reports the moment a program has painted its first frame.
//
// FirstFrameProbe<App> is the program's own application class with one
// addition: when the outermost event delivery in which a widget was painted
// returns (the paint of every widget of that frame and the flush of the
// window's backing store happen inside it), it writes one line
//
//     first-frame-ns <CLOCK_MONOTONIC ns> cpu-ns <CLOCK_PROCESS_CPUTIME_ID ns>
//
// to standard output. The launcher (launch.cpp) compares the first clock with
// the one it read just before starting the process; the second is the CPU
// time of the whole process so far, which a busy machine disturbs less. Nothing else changes: the
// events are delivered by App::notify as they would be without the probe.
#pragma once

#include <QEvent>

#include <cstdio>
#include <ctime>

template <class App>
class FirstFrameProbe : public App {
public:
    using App::App;

    bool notify(QObject* receiver, QEvent* event) override {
        if (fReported) return App::notify(receiver, event);
        ++fDepth;
        if (event->type() == QEvent::Paint) fPainted = true;
        const bool result = App::notify(receiver, event);
        if (--fDepth == 0 && fPainted) Report();
        return result;
    }

private:
    void Report() {
        fReported = true;
        timespec now {}, cpu {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::printf("first-frame-ns %lld cpu-ns %lld\n", Ns(now), Ns(cpu));
        std::fflush(stdout);
    }

    static long long Ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

    int fDepth = 0;
    bool fPainted = false;
    bool fReported = false;
};
