// fgen-panel: the front panel of a square-wave generator on a serial port.
#include "icon/AppIcon.h"
#include "panel/uMainpas.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    app.setWindowIcon(KnobAppIcon());
    TForm1 form;
    Form1 = &form;
    form.show();
    const int rc = app.exec();
    Form1 = nullptr;
    return rc;
}
