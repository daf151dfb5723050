// The generator's lock as one client's instrument sees it. The lock is the
// generator's, whichever way a client came in by: while one client holds
// it, the commands of every other client that would change the generator
// are refused (-203 "Command protected"), and their queries are answered.
// The bridge keeps the lock; a session hands its instrument this view of it.
// An instrument without one (a lone client) has a lock of its own that
// nobody else can take.
#pragma once

#include <string>
#include <string_view>

// The ways in as the lock names them: what SYSTem:LOCK:OWNer? answers.
namespace ScpiWayIn {
inline constexpr std::string_view kSocket = "SOCKET";
inline constexpr std::string_view kVxi11 = "VXI-11";
inline constexpr std::string_view kWeb = "WEB";

// How an error or a page names a client of `way`: "a VXI-11 link".
constexpr std::string_view Phrase(std::string_view way) {
    if (way == kSocket) return "a raw socket client";
    if (way == kVxi11) return "a VXI-11 link";
    if (way == kWeb) return "a web panel";
    return "another client";
}
} // namespace ScpiWayIn

class TScpiLock {
public:
    virtual ~TScpiLock() = default;

    struct THolder {
        bool Held = false;   // somebody holds the lock
        bool Mine = false;   // ... this client
        std::string Way;     // ... which came in by this way (ScpiWayIn)
    };
    virtual THolder Holder() const = 0;
    // Takes the lock for this client: true once it holds it (also when it
    // held it already). False when another client holds it, or when this
    // client may hold no lock at all: then `why` says why.
    virtual bool Request(std::string& why) = 0;
    // Gives the lock back if this client holds it; nothing otherwise.
    virtual void Release() = 0;
};

// The lock of an instrument on its own, with no bridge: its one client may
// take it, and no way in is named.
class TScpiOwnLock : public TScpiLock {
public:
    THolder Holder() const override { return {fHeld, fHeld, {}}; }
    bool Request(std::string&) override { return fHeld = true; }
    void Release() override { fHeld = false; }

private:
    bool fHeld = false;
};
