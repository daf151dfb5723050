// TScpiLineWriter: the one thread that writes to the generator's port, so
// that the bridge's event loop never waits for the line. Frequencies are
// written in the order they were submitted, one at a time, each finished
// (drained, or failed within the write time-out) before the next begins;
// how each ended is handed back on the event loop of `context`.
#pragma once

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TScpiLineWriter {
public:
    // Writes one frequency and returns when it is on the line; throws when
    // the line failed (what() says why, in English).
    using TSend = std::function<void(std::int32_t hertz)>;
    // Called on the event loop: an empty `failure` when the write finished.
    using TDone = std::function<void(const std::string& failure)>;

    TScpiLineWriter(TSend send, QObject* context);
    // Drops what has not begun and waits for the write in progress (at most
    // its time-out); no TDone runs afterwards.
    ~TScpiLineWriter();
    TScpiLineWriter(const TScpiLineWriter&) = delete;
    TScpiLineWriter& operator=(const TScpiLineWriter&) = delete;

    void Submit(std::int32_t hertz, TDone done);

    // Called on the event loop after each write's TDone, with its frequency
    // and how it ended: whoever shows the generator hears of every write.
    std::function<void(std::int32_t hertz, const std::string& failure)> OnWritten;

private:
    struct TWrite {
        std::int32_t Hertz;
        TDone Done;
    };
    void Serve();

    TSend fSend;
    QObject* fContext;
    std::mutex fMutex;
    std::condition_variable fWake;
    std::deque<TWrite> fQueue;
    bool fStop = false;
    std::thread fThread;
};
