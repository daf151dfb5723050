#include "platform/PortList.h"

#include "platform/EComPort.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QStringList SystemSerialPorts() {
    // Every terminal the kernel knows is under /sys/class/tty; the serial
    // ports among them are the ones bound to a device driver. Nothing is
    // opened: a serial-core port whose UART type reads 0 is a placeholder
    // without hardware and is left out by its sysfs attribute alone.
    const QString root = QStringLiteral("/sys/class/tty");
    const QDir dir(root);
    if (!dir.exists() || !dir.isReadable())
        throw EComPort(ComPortMessages::PortListFailed, root.toStdString() + " cannot be read");
    QStringList names;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = root + QLatin1Char('/') + name;
        if (!QFileInfo::exists(base + QStringLiteral("/device/driver"))) continue;
        QFile type(base + QStringLiteral("/type"));
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0") continue;
        names << QStringLiteral("/dev/") + name;
    }
    return names;
}

void ListSerialPorts(QStringList& list, const TPortListSource& source) {
    QStringList names = source();
    for (QString& name : names) name.remove(QChar(0));
    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    list = names;
}
