// The serial library on Windows, under Wine, against COM ports that
// serial_test.py maps to pseudo-terminals: the ports and what the Linux side
// checks come in through the environment. The cases that need no port run
// everywhere.
#include "serial/ComPort.h"
#include "serial/EComPort.h"
#include "serial/PortList.h"
#include "serial/SerialSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The COM port named by `variable`, or skip: the case needs the Linux side.
std::string PortFrom(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

#define REQUIRE_PORT(name, variable)                                                                        \
    const std::string name = PortFrom(variable);                                                           \
    if (name.empty()) GTEST_SKIP() << variable << " is not set: run through tests/serial/win32/serial_test.py"

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EComPort& e) {
        return e.what();
    }
    return "(no exception)";
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

TEST(SerialWindows, DevicePathIsTheNameUnderTheDeviceNamespace) {
    EXPECT_EQ(TBComPort::DevicePath("COM3"), "\\\\.\\COM3");
    EXPECT_EQ(TBComPort::DevicePath("COM10"), "\\\\.\\COM10");
}

TEST(SerialWindows, NamesSortByTheUserLocaleIgnoringCaseWithNulsRemoved) {
    std::vector<std::string> list = {"stale"};
    ListSerialPorts(list, [] {
        return std::vector<std::string>{"com3", std::string("COM1\0", 5), "COM10", "Com2", std::string("CO\0M4", 5)};
    });
    EXPECT_EQ(list, (std::vector<std::string>{"COM1", "COM10", "Com2", "com3", "COM4"}));
}

TEST(SerialWindows, MissingPortRaisesTheNoSuchPortMessageAndStaysClosed) {
    for (const char* name : {"COM199", "NOSUCHPORT"}) {
        TBComPort port;
        port.SetPort(name);
        EXPECT_EQ(MessageOf([&] { port.Open(); }), "Попытка открыть несуществующий COM-порт") << name;
        EXPECT_FALSE(port.Connected()) << name;
        EXPECT_EQ(MessageOf([&] { port.WriteStr("1\r"); }), "Ошибка записи в порт") << name;
    }
}

// The Linux side sets the pseudo-terminal to other settings before this
// opens it, checks the settings while it is open, and reads what arrives.
TEST(SerialWindows, OpenAppliesTheLineSettingsAndWritesExactBytes) {
    REQUIRE_PORT(name, "FGEN_PORT_RAW");
    TBComPort port;
    port.SetPort(name);
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.Connected());
    EXPECT_TRUE(port.Open()) << "opening an open port does nothing";
    EXPECT_EQ(MessageOf([&] { port.SetPort("COM1"); }), "Нельзя менять свойство, пока порт открыт");
    std::cout << "fgen-serial-test: opened " << name << std::endl;
    std::string verdict;
    std::getline(std::cin, verdict);
    EXPECT_EQ(verdict, "settings ok") << "the Linux side's finding on the line settings";

    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    EXPECT_EQ(port.WriteStr(every), 256);
    EXPECT_EQ(port.WriteStr("1000\r"), 5);
    EXPECT_EQ(port.WriteStr(""), 0);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(port.Close()) << "closing a closed port does nothing";
}

// fgen-sim --stall holds the line: the write ends in the write message once
// its time-out (1000 + 100 ms per byte) has passed, and not long after.
TEST(SerialWindows, StalledLineEndsInTheWriteMessageWithinTheBound) {
    REQUIRE_PORT(name, "FGEN_PORT_STALLED");
    TBComPort port;
    port.SetPort(name);
    ASSERT_TRUE(port.Open());
    const std::string command = "1000\r";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf([&] { port.WriteStr(command); }), "Ошибка записи в порт");
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const std::int64_t bound = port.WriteTimeoutMs(static_cast<std::int64_t>(command.size()));
    EXPECT_GE(ms, bound - 50) << "the write gave up before its time-out";
    EXPECT_LT(ms, bound + 5000) << "the write outlived its time-out";
    EXPECT_TRUE(port.Close());
}

TEST(SerialWindows, PortListIsExactlyTheMappedPortsSorted) {
    REQUIRE_PORT(expected, "FGEN_PORTS_EXPECTED");
    std::vector<std::string> list;
    ListSerialPorts(list);
    EXPECT_EQ(list, Split(expected));
}

} // namespace
