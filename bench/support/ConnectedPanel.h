// The panel's window, offscreen, connected to a pseudo-terminal the way a
// user connects it: the slave's path typed into the port box, then a click
// on Connect. The master side stays with the caller.
#pragma once

#include "panel/uMainpas.h"

#include <memory>
#include <string>

class ConnectedPanel {
public:
    ConnectedPanel();
    ~ConnectedPanel();

    TForm1& Form() { return *fForm; }
    int MasterFd() const { return fMaster; }
    const std::string& SlavePath() const { return fSlavePath; }

private:
    int fMaster = -1;
    int fSlaveKeeper = -1;
    std::string fSlavePath;
    std::unique_ptr<TForm1> fForm;
};
