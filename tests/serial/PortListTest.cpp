// The system's port list: what it finds on this machine, read without
// opening any device.
#include "serial/PortList.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace {

TEST(PortList, SystemListNamesSerialCharacterDevices) {
    QStringList ports;
    ASSERT_NO_THROW(for (const std::string& name : SystemSerialPorts()) ports << QString::fromStdString(name));
    for (const QString& port : ports) {
        SCOPED_TRACE(port.toStdString());
        EXPECT_TRUE(port.startsWith("/dev/tty")) << "terminals only";
        struct stat st {};
        ASSERT_EQ(::stat(port.toLocal8Bit().constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        const QString sys = "/sys/class/tty/" + QFileInfo(port).fileName();
        EXPECT_TRUE(QFileInfo::exists(sys + "/device/driver")) << "bound to a driver";
    }
    // Virtual consoles and the pseudo-terminal multiplexer are no serial ports.
    EXPECT_FALSE(ports.contains("/dev/tty0"));
    EXPECT_FALSE(ports.contains("/dev/ptmx"));
    EXPECT_FALSE(ports.contains("/dev/console"));
}

} // namespace
