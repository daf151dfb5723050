#include "platform/PortList.h"

#include "platform/EComPort.h"

#include <QCollator>
#include <QDir>
#include <QSerialPortInfo>

#include <algorithm>

QStringList SystemSerialPorts() {
    // Qt reads the serial devices from sysfs; without it there is no list.
    if (!QDir(QStringLiteral("/sys/class/tty")).isReadable())
        throw EComPort(ComPortMessages::PortListFailed, "/sys/class/tty cannot be read");
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.systemLocation();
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
