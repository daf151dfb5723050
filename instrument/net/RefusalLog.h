// TRefusalLog: what a way in refuses (or closes), said on standard error
// without flooding it: at most one line per kInterval. The first one is said
// at once, in full (who, and why); those that follow within the interval are
// counted, and said as one line when it ends:
//   "12 connections refused in the last 10 s: every place taken (VXI-11)"
// An interval in which nothing was counted ends quietly, and the next one
// is said at once again.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class TRefusalLog : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    using TWarn = std::function<void(const std::string& text)>;
    static constexpr std::chrono::seconds kInterval{10};

    // The count's line says "N connections <done> in the last 10 s: <why>",
    // where `why` names the way in.
    TRefusalLog(TWarn warn, std::string done, std::string why, QObject* parent = nullptr);

    // One more; `text` says it in full when it is said at once.
    void Add(const std::string& text);
    // Ends the interval when it is over (its timer calls it).
    void Tick();

    // The clock it reads (tests set their own).
    std::function<Clock::time_point()> Now = [] { return Clock::now(); };

private:
    void Arm();

    TWarn fWarn;
    std::string fDone;
    std::string fWhy;
    std::optional<Clock::time_point> fEnds; // the interval under way
    long fCount = 0;                        // counted in it, not yet said
    QTimer fTimer;
};
