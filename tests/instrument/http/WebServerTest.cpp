// The web pages' server in the process, as the program starts it: where it
// listens and what it is called, what each page is served as, and a POST
// that waits for the line while the server keeps answering. Runs in a
// private network namespace (only the loopback), as root, so that port 80
// may be taken and refused.
#include "instrument/http/WebServer.h"
#include "icon/IcoFile.h"
#include "icon/KnobIcon.h"
#include "support/GatedLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture ties the parts together: Generator hands each frequency to Gate, Bridge stands in
// front of Generator, and the servers a test makes point at Bridge. Members are destroyed in
// reverse order, so Gate, which Generator's callback uses, has to stay declared before it.
struct Web : ::testing::Test {
    TGatedLine Gate;
    TScpiGenerator Generator{"9.9", [this](std::int32_t hertz) { Gate.Send(hertz); }};
    QObject Context;
    TScpiBridge Bridge{Generator, &Context};
    std::vector<std::string> Warnings;

    // This body runs before the members are destroyed, so a write still held by a test that
    // stopped early at an ASSERT is let go before Bridge and Generator are torn down.
    ~Web() override { Gate.SetOpen(true); }

    // The port picks the way of starting: -1 tries the defaults, 0 lets the system choose a free
    // one, any other number is taken as asked. The server's warning callback holds this fixture,
    // so the server must not outlive it.
    std::unique_ptr<TWebServer> Server(int port) {
        TWebIdentity identity;
        identity.HostName = "bench";
        identity.Addresses = {"127.0.0.1"};
        // Both entries share one Bridge, so /inst0 and /inst1 act on the same frequency and the
        // same lock; only their place in the list and the device name differ.
        std::vector<TWebServer::TGenerator> generators{{&Bridge, "/dev/fgen0", [] { return true; }},
                                                       {&Bridge, "/dev/fgen1", [] { return true; }}};
        auto server = std::make_unique<TWebServer>(std::move(generators), identity, port);
        server->SetWarn([this](const std::string& text) { Warnings.push_back(text); });
        return server;
    }

    // One request on a connection of its own; the whole response.
    static std::string Request(quint16 port, const std::string& request) {
        // All waiting here goes through RunUntil, which keeps the event loop turning while the
        // socket connects, sends and receives.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!RunUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) return "(no connection)";
        socket.write(request.data(), static_cast<qint64>(request.size()));
        std::string response;
        // The end of a response is known by the server closing the connection, so the request has
        // to carry Connection: close. The result of the wait is ignored: if time runs out, what
        // has arrived so far is returned.
        RunUntil([&] {
            response += socket.readAll().toStdString();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        // Takes what is still buffered after the last pass, also when the wait ran out.
        return response + socket.readAll().toStdString();
    }
    // The method is a parameter so that HEAD and a POST without a body can be tried too. Host
    // names the port because, off port 80, a bare name is not accepted (see the WebHosts tests).
    static std::string Get(quint16 port, const std::string& method, const std::string& path) {
        return Request(port, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                 "\r\nConnection: close\r\n\r\n");
    }
};

TEST_F(Web, StartsOnThePortAskedOrOnTheDefaultsAndSaysWhenItCannot) {
    const QHostAddress loopback(QHostAddress::LocalHost);
    std::string error;
    // The first and second servers stay alive to the end of the test and keep their ports taken.
    // That is what drives the sequence: the first gets 80, the second falls back to 8080, the
    // third finds both refused.
    auto first = Server(-1);
    ASSERT_EQ(first->Start(loopback, error), TWayIn::EStart::Serving) << error;
    EXPECT_EQ(first->Port(), TWebServer::kDefaultPort);
    // Port 80 is HTTP's own, so the address leaves it out; the second server's 8080 has to be
    // written.
    EXPECT_EQ(first->Resource("127.0.0.1"), "http://127.0.0.1/");
    // An IPv6 address needs brackets in a URL, or its colons could not be told from the one before
    // a port.
    EXPECT_EQ(first->Resource("::1"), "http://[::1]/");
    EXPECT_EQ(first->Resource("127.0.0.1", 1), "http://127.0.0.1/inst1/panel") << "a generator's own panel";

    auto second = Server(-1);
    ASSERT_EQ(second->Start(loopback, error), TWayIn::EStart::Serving) << error;
    EXPECT_EQ(second->Port(), TWebServer::kFallbackPort);
    EXPECT_EQ(second->Resource("127.0.0.1"), "http://127.0.0.1:8080/");

    auto third = Server(-1);
    // Refused defaults are no failure: the program goes on without pages and warns. A port that
    // was asked for gives Failed instead, with the reason in error.
    EXPECT_EQ(third->Start(loopback, error), TWayIn::EStart::Off);
    // Comparing the whole list also shows that the second server's fall back to 8080 gave no
    // warning.
    EXPECT_EQ(Warnings, std::vector<std::string>{"no web pages: ports 80 and 8080 refused (Address already in use)"});

    auto asked = Server(8080);
    EXPECT_EQ(asked->Start(loopback, error), TWayIn::EStart::Failed);
    EXPECT_EQ(error, "cannot serve HTTP on 127.0.0.1:8080: Address already in use");
}

TEST_F(Web, EachPageIsServedAsItsType) {
    // With port 0 the number is known only after Start, so Port() is read after it.
    auto server = Server(0);
    std::string error;
    ASSERT_EQ(server->Start(QHostAddress(QHostAddress::LocalHost), error), TWayIn::EStart::Serving) << error;
    const quint16 port = server->Port();
    const struct {
        const char* Method;
        const char* Path;
        const char* Status;
        const char* Type;
        const char* Holds; // in the body
    } cases[] = {
        {"GET", "/", "200", "text/html; charset=utf-8", "fgen-panel"},
        {"GET", "/lxi/identification", "200", "text/xml; charset=utf-8", "<Manufacturer>fgen-panel</Manufacturer>"},
        {"GET", "/panel", "200", "text/html; charset=utf-8", "panel.js"},
        {"GET", "/style.css", "200", "text/css; charset=utf-8", "{"},
        {"GET", "/panel.js", "200", "text/javascript; charset=utf-8", "EventSource"},
        {"HEAD", "/panel/events", "200", "text/event-stream", ""},
        {"GET", "/panel.js/", "404", "text/plain; charset=utf-8", "Not found."},
        {"GET", "/favicon.svg", "200", "image/svg+xml", "<svg"},
        {"GET", "/favicon.ico", "200", "image/vnd.microsoft.icon", ""},
        {"GET", "/favicon.png", "404", "text/plain; charset=utf-8", "Not found."},
        {"POST", "/panel", "405", "text/plain; charset=utf-8", "Method not allowed"},
        // Each generator's pages are under /instK; nothing else is.
        {"GET", "/inst1/panel", "200", "text/html; charset=utf-8", "inst1"},
        {"GET", "/inst0/panel", "200", "text/html; charset=utf-8", "panel.js"},
        {"HEAD", "/inst1/panel/events", "200", "text/event-stream", ""},
        {"GET", "/inst2/panel", "404", "text/plain; charset=utf-8", "Not found."},
        {"GET", "/inst01/panel", "404", "text/plain; charset=utf-8", "Not found."},
        {"GET", "/inst1/style.css", "404", "text/plain; charset=utf-8", "Not found."},
        {"GET", "/inst1", "404", "text/plain; charset=utf-8", "Not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Method) + " " + c.Path);
        const std::string response = Get(port, c.Method, c.Path);
        // "HTTP/1.1 " is 9 characters and the status 3, so the first 12 hold exactly, say,
        // "HTTP/1.1 404".
        EXPECT_EQ(response.substr(0, 12), std::string("HTTP/1.1 ") + c.Status);
        // The closing line break makes the type match to its end, so a missing or an extra charset
        // is noticed.
        EXPECT_NE(response.find(std::string("Content-Type: ") + c.Type + "\r\n"), std::string::npos) << response;
        // The search begins at the blank line, so a match in the headers does not count. An empty
        // Holds still requires that blank line: without it the start is npos and nothing is found.
        EXPECT_NE(response.find(c.Holds, response.find("\r\n\r\n")), std::string::npos) << response;
    }
}

TEST_F(Web, TheIconIsTheKnobDrawnByItsOwnCode) {
    auto server = Server(0);
    std::string error;
    ASSERT_EQ(server->Start(QHostAddress(QHostAddress::LocalHost), error), TWayIn::EStart::Serving) << error;
    // Cuts off the headers and the 4 characters of the blank line. A response without one is
    // returned whole, so the failed comparison shows it.
    const auto body = [&](const char* path) {
        const std::string response = Get(server->Port(), "GET", path);
        const std::size_t end = response.find("\r\n\r\n");
        return end == std::string::npos ? response : response.substr(end + 4);
    };
    EXPECT_EQ(body("/favicon.svg"), KnobIconSvg());
    // The file must hold the 16 and 32 pixel drawings in this order, byte for byte; std::string
    // keeps the zero bytes in it.
    EXPECT_EQ(body("/favicon.ico"), IcoFile({{16, RenderKnobIcon(16)}, {32, RenderKnobIcon(32)}}));
    // Every page names it.
    for (const char* page : {"/", "/panel"})
        EXPECT_NE(body(page).find("<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">"), std::string::npos)
            << page;
}

TEST_F(Web, PostThatWaitsForTheLineIsAnsweredWhenItHasRunAndHoldsNobodyUp) {
    auto server = Server(0);
    std::string error;
    ASSERT_EQ(server->Start(QHostAddress(QHostAddress::LocalHost), error), TWayIn::EStart::Serving) << error;
    const std::string host = "127.0.0.1:" + std::to_string(server->Port());
    // The query follows the setting in one body, so its answer, and with it the whole response,
    // has to wait until the setting has run.
    const std::string body = "FREQ 4321\nFREQ?";
    const std::string post = "POST /panel/scpi HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                             "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    // Closed before the POST is sent, so that its write is certain to find the line held.
    Gate.SetOpen(false);
    // Request() would return only once the connection had closed, so this POST gets a socket of
    // its own and can stay pending while another request is made.
    QTcpSocket poster;
    poster.connectToHost(QHostAddress::LocalHost, server->Port());
    ASSERT_TRUE(RunUntil([&] { return poster.state() == QAbstractSocket::ConnectedState; }));
    poster.write(post.data(), static_cast<qint64>(post.size()));
    std::string answer;
    QElapsedTimer waited;
    waited.start();
    // That nothing comes cannot be waited for, so the loop runs for just over 300 ms and gathers
    // whatever arrives.
    RunUntil([&] {
        answer += poster.readAll().toStdString();
        return waited.elapsed() > 300;
    });
    EXPECT_EQ(answer, "") << "no answer while its write waits";
    EXPECT_NE(Get(server->Port(), "GET", "/").find("HTTP/1.1 200"), std::string::npos) << "others are served meanwhile";

    Gate.SetOpen(true);
    // The search for the blank line stands first, so back() is not reached on an empty answer.
    ASSERT_TRUE(RunUntil([&] {
        answer += poster.readAll().toStdString();
        return answer.find("\r\n\r\n") != std::string::npos && answer.back() == '\n';
    }));
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "{\"answers\":[\"4321\"],\"errors\":[]}\n");
    EXPECT_EQ(Gate.Sent(), std::vector<std::int32_t>{4321});
}

// A live panel is a client of its own as long as it is open: its event
// stream names it, its POSTs name it back, and the lock it takes is held
// until it gives it back or its stream ends.
TEST_F(Web, APageHoldsTheLockWhileItsStreamIsOpen) {
    auto server = Server(0);
    std::string error;
    ASSERT_EQ(server->Start(QHostAddress(QHostAddress::LocalHost), error), TWayIn::EStart::Serving) << error;
    const quint16 port = server->Port();
    const std::string host = "127.0.0.1:" + std::to_string(port);

    // A page's stream: what it has said so far.
    struct Stream {
        QTcpSocket Socket;
        std::string Text;
        // Searches all the stream has said since it opened, not just the newest event, so a text
        // that came earlier also counts. Each state waited for must therefore differ from those
        // before it.
        bool Has(const std::string& what) {
            return RunUntil([&] {
                Text += Socket.readAll().toStdString();
                return Text.find(what) != std::string::npos;
            });
        }
        // The page's id, from its first event.
        std::string Page() {
            if (!Has("event: page\ndata: ")) return {};
            // 18 is the length of the text searched for: 11 for "event: page", 1 for the line
            // break, 6 for "data: ".
            const std::size_t start = Text.find("event: page\ndata: ") + 18;
            Has("\n");
            return Text.substr(start, Text.find('\n', start) - start);
        }
    };
    // The request is written before the connection stands; QTcpSocket keeps it and sends it once
    // connected. There is no Connection: close, as the stream has to stay open.
    const auto open = [&](Stream& s) {
        s.Socket.connectToHost(QHostAddress::LocalHost, port);
        const std::string get = "GET /panel/events HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        s.Socket.write(get.data(), static_cast<qint64>(get.size()));
    };
    // An empty page leaves the Fgen-Page header out altogether, which is how a client without a
    // panel is played.
    const auto post = [&](const std::string& body, const std::string& page, const char* path = "/panel/scpi") {
        const std::string response =
            Request(port, std::string("POST ") + path + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                              "\r\nContent-Type: text/plain\r\nConnection: close\r\n" +
                              (page.empty() ? "" : "Fgen-Page: " + page + "\r\n") +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return response.substr(response.find("\r\n\r\n") + 4);
    };
    Stream mine, theirs;
    open(mine);
    open(theirs);
    const std::string page = mine.Page(), other = theirs.Page();
    // An ASSERT, since all that follows needs this id. The invented one below has the same 32
    // characters, so it is refused for being unknown, not for its length.
    ASSERT_EQ(page.size(), 32u) << mine.Text;
    EXPECT_NE(page, other) << "each page its own";
    EXPECT_TRUE(mine.Has("\"lock\":{\"held\":false,\"way\":\"\",\"holder\":\"\",\"mine\":false}"));

    const std::string noPage = "{\"answers\":[\"0\"],\"errors\":[\"-203,\\\"Command protected;only an open panel holds "
                               "the lock: its POSTs name it by the Fgen-Page header\\\"\"]}\n";
    const struct {
        const char* What;
        std::string Page;
        const char* Path;
    } refused[] = {
        {"no page named", "", "/panel/scpi"},
        {"a page never opened", std::string(32, 'a'), "/panel/scpi"},
        {"the page of another generator's panel", page, "/inst1/panel/scpi"},
    };
    // The last case names a page that is open, but under another generator. It is refused although
    // both share Bridge, so an id counts only for the panel whose stream gave it.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.What);
        EXPECT_EQ(post("SYST:LOCK:REQ?", r.Page, r.Path), noPage);
        EXPECT_EQ(Bridge.LockOwner(), nullptr);
    }

    EXPECT_EQ(post("SYST:LOCK:REQ?", page), "{\"answers\":[\"1\"],\"errors\":[]}\n");
    // Both streams are told of the change and differ only in "mine", which is worked out for each
    // page.
    EXPECT_TRUE(mine.Has("\"lock\":{\"held\":true,\"way\":\"WEB\",\"holder\":\"a web panel\",\"mine\":true}"));
    EXPECT_TRUE(theirs.Has("\"lock\":{\"held\":true,\"way\":\"WEB\",\"holder\":\"a web panel\",\"mine\":false}"));
    // The page's next POST holds it too; another page's is held off.
    EXPECT_EQ(post("FREQ 2500\nSYST:LOCK:OWN?", page), "{\"answers\":[\"\\\"WEB\\\",1\"],\"errors\":[]}\n");
    // The lock stops the setting but not the query: the first line gives the -203 error, the
    // second still answers 2500, the holder's value.
    EXPECT_EQ(post("FREQ 3500\nFREQ?", other),
              "{\"answers\":[\"2500\"],\"errors\":[\"-203,\\\"Command protected;locked by a web panel\\\"\"]}\n");
    EXPECT_EQ(Gate.Sent(), std::vector<std::int32_t>{2500});

    // The page closes: the server finds it at the stream's next event, and
    // the lock is given back.
    mine.Socket.abort();
    // The closing is noticed only when the server next writes to the stream, so the lock may stay
    // held for a while; up to 2000 ms are allowed.
    EXPECT_TRUE(RunUntil([&] { return Bridge.LockOwner() == nullptr; }, 2000));
    EXPECT_EQ(post("SYST:LOCK:REQ?", page), noPage) << "a page that has gone holds no lock again";
    EXPECT_EQ(post("SYST:LOCK:REQ?", other), "{\"answers\":[\"1\"],\"errors\":[]}\n");
}

} // namespace
