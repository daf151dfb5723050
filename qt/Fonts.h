// The window's typeface: Tahoma where the machine has it, the system's sans
// serif otherwise.
#pragma once

#include <QString>

// Loads Tahoma from Wine's font folder (fontconfig does not look there) the
// first time it is asked, and answers the family to use.
QString PanelFontFamily();
