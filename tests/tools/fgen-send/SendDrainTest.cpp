// A write is finished when its bytes have left the port: the serial component
// waits for the kernel's drain before a program goes on. A pseudo-terminal
// keeps no output queue, so the drain cannot be seen in what arrives; the
// test watches the waiting itself instead: under strace, every command that
// fgen-send writes is followed by the drain (TCSBRK 1, which is tcdrain)
// before the program reports it sent.
#include "support/SimProcess.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(SendDrain, EveryCommandIsDrainedBeforeItCountsAsSent) {
    if (!QFile::exists(QStringLiteral("/usr/bin/strace"))) GTEST_SKIP() << "strace is not installed";
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QProcess p;
    // LeakSanitizer cannot run under ptrace; the sanitizer build's leak
    // checks are the other tests' business.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + ":") + "detect_leaks=0");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/usr/bin/strace"),
            {"-e", "trace=write,ioctl", FGEN_SEND, sim.Port(), "1500", "2500", "--interval", "0"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString trace = QString::fromUtf8(p.readAllStandardError());
    if (trace.contains(QStringLiteral("PTRACE_TRACEME")) || trace.contains(QStringLiteral("Operation not permitted")))
        GTEST_SKIP() << "strace cannot trace here: " << trace.toStdString();
    ASSERT_EQ(p.exitCode(), 0) << trace.toStdString();
    EXPECT_EQ(sim.WaitForCommands(2), (QStringList{"1500 Hz  (1.5 kHz)", "2500 Hz  (2.5 kHz)"}));

    // Each command's write, then the drain on the same descriptor, then the report.
    for (const char* command : {"1500", "2500"}) {
        const QRegularExpression order(QStringLiteral(R"(write\((\d+), "%1\\r", \d+\)\s+= \d+\n)"
                                                      R"((?:ioctl\(\1, TIOCOUTQ[^\n]*\n)*ioctl\(\1, TCSBRK, 1\)\s+= 0\n)"
                                                      R"((?:[^\n]*\n)*?write\(1, "sent %1)")
                                           .arg(QLatin1String(command)));
        EXPECT_TRUE(order.match(trace).hasMatch()) << command << "\n" << trace.toStdString();
    }
}

} // namespace
