// The knob icon for Qt: images for the icon files and the running window.
#pragma once

#include <QIcon>
#include <QImage>

// The icon as a pixels x pixels image with transparent corners.
QImage KnobIconImage(int pixels);

// The window's icon. Each size is drawn when it is first asked for, so that
// a start-up that never shows an icon pays nothing for it; sizes up to 64
// pixels are offered, any other is drawn on request.
QIcon KnobAppIcon();
