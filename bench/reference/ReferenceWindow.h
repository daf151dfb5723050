// The minimal reference for the start-up and memory figures: a plain Qt
// Widgets window with the same kinds of controls as the panel, at the same
// places and sizes (client 372 x 255), built with the same compiler flags.
// It does only what any such window must do: no font loading, no port list,
// no serial component.
#pragma once

#include <QWidget>

class ReferenceWindow : public QWidget {
public:
    ReferenceWindow();
};
