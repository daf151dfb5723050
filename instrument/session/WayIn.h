// TWayIn: one way into the instrument (the raw socket, VXI-11, HTTP) as the
// program starts it: on the listen address, for every generator of the
// board, each named by its resource string; its warnings handed to the
// program, which says whose they are.
#pragma once

#include <QHostAddress>

#include <cstddef>
#include <functional>
#include <string>

class TWayIn {
public:
    using TWarn = std::function<void(const std::string& text)>;
    enum class EStart {
        Serving, // clients may come
        Off,     // nothing served; a warning said why, and the rest goes on
        Failed,  // nothing served; the program cannot go on (`error` says why)
    };

    virtual ~TWayIn() = default;

    // Starts serving on `address`.
    virtual EStart Start(const QHostAddress& address, std::string& error) = 0;
    // How a client reaches generator `generator` (0 for the first) this way
    // on `host` (a name or an address, IPv6 without brackets); empty where it
    // does not serve that host.
    virtual std::string Resource(const std::string& host, std::size_t generator = 0) const = 0;
    // What it is called after its resource in the program's start line, if
    // the resource does not say ("VXI-11").
    virtual std::string Name() const { return {}; }

    // Warnings while it serves: how clients find it, clients refused.
    void SetWarn(TWarn warn) { fWarn = std::move(warn); }

protected:
    void Warn(const std::string& text) const {
        if (fWarn) fWarn(text);
    }

private:
    TWarn fWarn;
};
