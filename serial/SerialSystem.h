// What the serial component asks of the operating system beyond Qt
// SerialPort's portable calls. SerialSystemLinux.cpp answers with the
// system's own calls on Linux; SerialSystemPortable.cpp answers with Qt's
// portable calls elsewhere. Nothing else in the serial library calls the
// system directly.
#pragma once

#include <QString>
#include <QStringList>

class QSerialPort;

namespace SerialSystem {

// The device path that a port name means: a bare name is a device of the
// system's device folder, a path is used as it stands.
QString DevicePath(const QString& port);

// Raises EComPort, before anything is opened for real, unless `path` names
// a terminal device: a regular file, a directory, /dev/null and the like
// are refused before a byte could be written to them.
void CheckIsTerminal(const QString& path);

// Drops bytes that arrived and were never read. Raises EComPort with the
// purge message when the system refuses, unless the line's far end has hung
// up: that must not keep the user from disconnecting.
void DiscardInput(QSerialPort& device);

// Drops bytes that were written but have not gone out yet.
void DiscardOutput(QSerialPort& device);

// The names of the serial ports the system knows (device paths), in no
// particular order. Raises EComPort when the list cannot be read.
QStringList SerialPortNames();

} // namespace SerialSystem
