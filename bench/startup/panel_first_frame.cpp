// The panel as qt/main.cpp starts it, with the first frame probe around
// its application class: the same window, the same order of start-up.
#include "panel/uMainpas.h"
#include "qt/Application.h"
#include "support/FirstFrameProbe.h"

int main(int argc, char** argv) {
    FirstFrameProbe<TApplication> app(argc, argv);
    TForm1 form;
    Form1 = &form;
    form.show();
    const int rc = app.exec();
    Form1 = nullptr;
    return rc;
}
