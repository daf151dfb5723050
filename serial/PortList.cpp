#include "serial/PortList.h"

#include "serial/SerialSystem.h"

#include <QCollator>

#include <algorithm>

QStringList SystemSerialPorts() { return SerialSystem::SerialPortNames(); }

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
