// fgen-scpi on a port that another program holds by flock: refused with the
// busy message, without the device ever being opened (every open of a real
// port raises DTR and RTS on it).
#include "support/Holder.h"
#include "support/OpenCounter.h"
#include "support/Pty.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(ScpiHeldPort, AnFlockedPortIsRefusedWithoutBeingOpened) {
    PtyPair pty;
    PortHolderProcess holder(QStringList{QStringLiteral("--flock"), pty.SlavePath()});
    ASSERT_TRUE(holder.Held()) << holder.FirstLine().toStdString();
    OpenCounter opens(pty.SlavePath());
    ASSERT_TRUE(opens.Watching());

    QProcess scpi;
    scpi.start(QStringLiteral(FGEN_SCPI), {pty.SlavePath(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    ASSERT_TRUE(scpi.waitForFinished(10000));
    const QString err = QString::fromUtf8(scpi.readAllStandardError());
    EXPECT_EQ(scpi.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(scpi.exitCode(), 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("fgen-scpi: Порт занят другой программой. ("))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("(flock)"))) << err.toStdString();
    EXPECT_EQ(opens.Opens(), 0);
}

} // namespace
