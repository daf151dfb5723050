/*
 * Runs a worker thread that takes frequencies from a queue guarded by fMutex, sends each, and
 * posts the outcome to the context's event loop, where the callbacks run.
 */
#include "instrument/session/ScpiLineWriter.h"

#include <QMetaObject>

#include <exception>

// fThread is declared last, so the mutex, queue and stop flag exist before Serve starts using
// them.
TScpiLineWriter::TScpiLineWriter(TSend send, QObject* context)
    : fSend(std::move(send)), fContext(context), fThread([this] { Serve(); }) {}

TScpiLineWriter::~TScpiLineWriter() {
    {
        std::lock_guard lock(fMutex);
        fStop = true;
        fQueue.clear();
    }
    fWake.notify_one();
    fThread.join();
}

void TScpiLineWriter::Submit(std::int32_t hertz, TDone done) {
    {
        std::lock_guard lock(fMutex);
        fQueue.push_back({hertz, std::move(done)});
    }
    fWake.notify_one();
}

void TScpiLineWriter::Serve() {
    for (;;) {
        TWrite write;
        {
            // The lock is held only to take an entry, so Submit does not wait for a write in
            // progress.
            std::unique_lock lock(fMutex);
            fWake.wait(lock, [this] { return fStop || !fQueue.empty(); });
            if (fStop) return;
            write = std::move(fQueue.front());
            fQueue.pop_front();
        }
        std::string failure;
        try {
            if (fSend) fSend(write.Hertz);
        } catch (const std::exception& e) {
            failure = e.what();
            // An empty text would read as success to `done`, so a failure without one gets words.
            if (failure.empty()) failure = "the line failed";
        } catch (...) {
            failure = "the line failed";
        }
        // Queued to the event loop; dropped there if the context has gone.
        QMetaObject::invokeMethod(
            fContext,
            [this, done = std::move(write.Done), hertz = write.Hertz, failure] {
                done(failure);
                if (OnWritten) OnWritten(hertz, failure);
            },
            Qt::QueuedConnection);
    }
}
