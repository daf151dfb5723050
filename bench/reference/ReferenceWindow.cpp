/*
 * Builds a fixed-size window of stock Qt controls and one self-painted disc, placed by hard-coded
 * coordinates instead of a layout. The constructor does all the work: each control is created as a
 * child of the window, which then owns and deletes it, and Place sets its geometry. No signals are
 * connected, so the disc, spin box and readout keep their starting state independently.
 */
#include "reference/ReferenceWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// A custom-painted 123 x 123 control: a disc with a bevel and a pointer,
// drawn with QPainter on every paint event, no anti-aliasing.
class Dial : public QWidget {
public:
    explicit Dial(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // At 123 x 123 this spans pixels 4 to 117 each way, so the integer centre is (60, 60) and
        // the pointer ends at (90, 30).
        const QRect face = rect().adjusted(4, 4, -5, -5);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0xFB, 0xA6, 0x33));
        p.drawEllipse(face);
        p.setPen(QPen(Qt::white, 2));
        // Angles are sixteenths of a degree, counter-clockwise from 3 o'clock: white covers 45 to
        // 225 degrees, the upper left; gray covers the rest.
        p.drawArc(face.adjusted(2, 2, -2, -2), 45 * 16, 180 * 16);
        p.setPen(QPen(Qt::gray, 2));
        p.drawArc(face.adjusted(2, 2, -2, -2), 225 * 16, 180 * 16);
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(face.center(), face.center() + QPoint(30, -30));
    }
};

// Returns the widget with its own type, so creation, placement and a further call fit in one
// expression.
template <class W>
W* Place(W* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
    return w;
}

} // namespace

ReferenceWindow::ReferenceWindow() {
    setWindowTitle(QStringLiteral("Reference window"));
    setFixedSize(372, 255);

    Place(new QPushButton(QStringLiteral("Connect"), this), 8, 8, 121, 25);
    Place(new QPushButton(QStringLiteral("Disconnect"), this), 135, 8, 75, 25)->setEnabled(false);
    auto* port = Place(new QComboBox(this), 224, 9, 130, 24);
    port->setEditable(true);
    port->addItems({QStringLiteral("ttyFGEN0"), QStringLiteral("ttyFGEN1")});

    auto* spin = Place(new QSpinBox(this), 8, 195, 146, 39);
    // The range must come first: a new spin box stops at 99 and would clamp 1000.
    spin->setRange(1, 8000000);
    spin->setValue(1000);

    Place(new Dial(this), 31, 55, 123, 123);

    const char* const ranges[] = {"1 Hz - 100 Hz",   "1 Hz - 1000 Hz", "10 Hz - 10000 Hz",
                                  "1 kHz - 100 kHz", "10 kHz - 1 MHz", "100 kHz - 8 MHz"};
    for (int i = 0; i < 6; ++i) {
        auto* rb = Place(new QRadioButton(QString::fromLatin1(ranges[i]), this), 192, 39 + 23 * i, 145, 26);
        // Buttons under one parent are mutually exclusive, so only the second starts checked.
        rb->setChecked(i == 1);
    }

    Place(new QPushButton(QStringLiteral("OK"), this), 160, 195, 50, 39);
    auto* readout = Place(new QLabel(QStringLiteral("1 kHz"), this), 224, 202, 65, 25);
    QPalette green = readout->palette();
    green.setColor(QPalette::WindowText, QColor(0, 0x80, 0));
    readout->setPalette(green);
}
