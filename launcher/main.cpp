// main.cpp -- Brenmoor: runs the launcher dialog modally and ends when it closes.
//
//     Brenmoor [--run-stem PATH]
//
// --run-stem fills the stem with PATH and runs the learner once the dialog is up, so that a
// script can show a real run without clicking.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "dialog.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);  // takes the toolkit's own options out of argv
    QApplication::setApplicationName(QStringLiteral("Brenmoor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brenmoor"));
    const char *run_stem = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--run-stem") == 0 && i + 1 < argc) {
            run_stem = argv[++i];
        } else {
            std::fprintf(stderr, "usage: Brenmoor [--run-stem PATH]\n");
            return 2;
        }
    }
    LauncherDialog dialog;
    if (run_stem != nullptr) dialog.run_when_shown(QByteArray(run_stem));
    dialog.exec();
    return 0;
}
