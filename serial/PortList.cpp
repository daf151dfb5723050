/*
 * Collects, cleans and sorts port names in a local list, which replaces the caller's only once
 * nothing more can throw.
 */
#include "serial/PortList.h"

#include "serial/SerialSystem.h"

#include <string>
#include <vector>

std::vector<std::string> SystemSerialPorts() { return SerialSystem::SerialPortNames(); }

void ListSerialPorts(std::vector<std::string>& list, const TPortListSource& source) {
    std::vector<std::string> names = source();
    // Stripped before sorting, so embedded NULs cannot affect the order.
    for (std::string& name : names) std::erase(name, '\0');
    SerialSystem::SortByUserCollation(names);
    list = std::move(names);
}
