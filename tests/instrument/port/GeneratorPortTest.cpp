// A generator's port as the bridge holds it, on real pseudo-terminals named
// through a link, as a /dev/serial/by-id/ name names a USB adapter: written
// to, found gone (hung up, its name gone or leading elsewhere), and opened
// again once its name leads to a device again.
#include "instrument/port/GeneratorPort.h"
#include "support/GatedLine.h"
#include "support/Pty.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct GeneratorPort : ::testing::Test {
    QTemporaryDir Dir;
    const std::string Link = Dir.filePath(QStringLiteral("fgen-port")).toStdString();
    std::vector<std::string> Told;   // OnChanged: why it went, or "" when back
    std::vector<std::string> Warned; // lines for standard error

    void PointAt(const PtyPair& pty) {
        ::unlink(Link.c_str());
        ASSERT_EQ(::symlink(pty.SlaveName().c_str(), Link.c_str()), 0);
    }
    std::unique_ptr<TGeneratorPort> Open() {
        auto port = std::make_unique<TGeneratorPort>(Link);
        port->OnChanged = [this](const std::string& why) { Told.push_back(why); };
        port->Warn = [this](const std::string& text) { Warned.push_back(text); };
        port->Open();
        return port;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& w : Warned) n += w.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(GeneratorPort, GoesWithItsGeneratorAndComesBackWithANewOneOfTheSameName) {
    auto first = std::make_unique<PtyPair>();
    PointAt(*first);
    auto port = Open();
    EXPECT_TRUE(port->Present());
    EXPECT_EQ(port->SerialNumber(), "fgen-port") << "the name that tells it from the board's others";
    port->Send(1000);
    EXPECT_EQ(first->ReadExactly("1000\r"), "1000\r");

    // The generator ends (fgen-sim removes its link): nobody writes, and
    // still the port is found gone.
    first->CloseMaster();
    ::unlink(Link.c_str());
    ASSERT_TRUE(RunUntil([&] { return !Told.empty(); }, 3 * TGeneratorPort::kWatchMs + 2000));
    EXPECT_FALSE(port->Present());
    EXPECT_NE(Told[0], "");
    EXPECT_THROW(port->Send(2000), std::runtime_error) << "nothing is kept to be sent later";

    // It starts again on a new pseudo-terminal behind the same name.
    PtyPair second;
    PointAt(second);
    ASSERT_TRUE(RunUntil([&] { return Told.size() == 2; }, 3 * TGeneratorPort::kWatchMs + 2000));
    EXPECT_EQ(Told[1], "");
    EXPECT_TRUE(port->Present());
    port->Send(3000);
    EXPECT_EQ(second.ReadExactly("3000\r"), "3000\r");
    EXPECT_EQ(Count("has gone"), 1) << testing::PrintToString(Warned);
    EXPECT_EQ(Count("fgen-port is back"), 1) << testing::PrintToString(Warned);
}

TEST_F(GeneratorPort, AWriteThatFindsThePortGoneFailsAndIsSaidOnce) {
    PtyPair pty;
    PointAt(pty);
    auto port = Open();
    pty.CloseMaster();
    EXPECT_THROW(port->Send(1000), std::runtime_error);
    EXPECT_FALSE(port->Present()) << "known at once, before the next look";
    EXPECT_EQ(Warned.size(), 1u) << "one line, not the write's failure besides";
    EXPECT_EQ(Count("has gone"), 1);
    ASSERT_TRUE(RunUntil([&] { return Told.size() == 1; }));
}

TEST_F(GeneratorPort, ANameThatLeadsToAnotherDeviceNowIsThatDevice) {
    PtyPair first, second;
    PointAt(first);
    auto port = Open();
    PointAt(second);
    ASSERT_TRUE(RunUntil([&] { return Told.size() == 2; }, 3 * TGeneratorPort::kWatchMs + 2000));
    EXPECT_NE(Told[0].find("another device"), std::string::npos) << Told[0];
    port->Send(4000);
    EXPECT_EQ(second.ReadExactly("4000\r"), "4000\r");
    EXPECT_EQ(first.Unread(), "");
}

TEST_F(GeneratorPort, APseudoTerminalNamedByItsOwnPathDoesNotComeBack) {
    auto first = std::make_unique<PtyPair>();
    const std::string number = first->SlaveName();
    TGeneratorPort port(number);
    port.OnChanged = [this](const std::string& why) { Told.push_back(why); };
    port.Warn = [this](const std::string& text) { Warned.push_back(text); };
    port.Open();
    first.reset(); // its far end and every open of it gone: the number is free
    ASSERT_TRUE(RunUntil([&] { return Told.size() == 1; }, 3 * TGeneratorPort::kWatchMs + 2000));
    // Another program's pseudo-terminals, one of them perhaps of that number.
    std::vector<std::unique_ptr<PtyPair>> others;
    for (int k = 0; k < 4; ++k) others.push_back(std::make_unique<PtyPair>());
    QElapsedTimer waited;
    waited.start();
    RunUntil([&] { return waited.elapsed() > 3 * TGeneratorPort::kWatchMs; });
    EXPECT_FALSE(port.Present());
    EXPECT_EQ(Told.size(), 1u) << "not opened again";
    for (const auto& other : others) EXPECT_FALSE(other->SlaveLockedByFlock()) << other->SlaveName();
}

} // namespace
