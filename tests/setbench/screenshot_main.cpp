// Saves a picture of Setbench's main window: the start page, or the settings
// page once a module's answers have been shown. Run inside the lab, under a
// display (scripts/screenshots.sh uses Xvfb).
//   setbench_screenshot OUT.png [IP]
#include "setbench/dialogs.h"
#include "setbench/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: setbench_screenshot OUT.png [IP]\n");
        return 2;
    }
    ruvo::setbench::setMessageFunction([](QWidget*, const QString& text, const QString& caption, ruvo::setbench::BoxIcon) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
    });
    ruvo::setbench::TFormMain window;
    window.show();
    if (argc == 3) {
        window.findChild<QLineEdit*>(QStringLiteral("EIPAdress"))->setText(QString::fromLocal8Bit(argv[2]));
        QSignalSpy shown(&window, &ruvo::setbench::TFormMain::answerShown);
        window.MenuOpenClick();
        // The settings answer, then the answer to the model's follow-up read.
        while (shown.count() < 2)
            if (!shown.wait(5000)) {
                std::fprintf(stderr, "no answer from %s (%s)\n", argv[2], qPrintable(window.statusText()));
                return 1;
            }
    }
    QSignalSpy idle(&window, &ruvo::setbench::TFormMain::answerShown);
    idle.wait(300); // let the last paint events settle
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
