// The app suite's start, with the stand-in audio library keeping its state in a
// folder of the run's own.
#include "app/AppSuiteMain.h"

#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir chip;
    qputenv("OSCONFLIB_STATE", (chip.path() + "/state.json").toUtf8());
    return RunAppSuite(argc, argv);
}
