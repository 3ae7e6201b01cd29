#include "ModalDriver.h"
#include "ProgramTitle.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <utility>

// trasa-screenshot [--paused-at N] MAP SOLUTION IMAGE: runs the program's window as a user would, choosing
// the map and the solution file in the dialogs and pressing "Zpracovat", closes "Ulozeno", and saves the
// window as an image. With --paused-at N the search is paused before it starts, with the details on, and
// stepped until its Nth expansion waits; the window is saved then and the search stopped.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    trasa::IdentifyApplication();
    QStringList args = QCoreApplication::arguments();
    qint64 pausedAt = 0;
    if (args.size() == 6 && args[1] == QLatin1String("--paused-at")) {
        pausedAt = args[2].toLongLong();
        args.remove(1, 2);
    }
    if (args.size() != 4 || (pausedAt < 0)) {
        std::fprintf(stderr, "usage: trasa-screenshot [--paused-at N] MAP SOLUTION IMAGE\n");
        return 2;
    }
    const QString map = args[1];
    const QString solution = args[2];
    const QString image = args[3];

    trasa::TForm1 window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    ModalDriver driver;
    SeenBox saved;
    driver.expect(ModalDriver::AcceptFile(map)).expect(ModalDriver::AcceptFile(solution));
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    QTest::mouseClick(window.Button2, Qt::LeftButton);
    if (pausedAt > 0) {
        window.setDetailsShown(true);
        window.pace().setPaused(true);
        bool grabbed = false;
        bool reached = false;
        QTimer stepper;
        QObject::connect(&stepper, &QTimer::timeout, &window, [&] {
            if (window.routeSearch().expansions() < pausedAt) {
                window.pace().step();
                return;
            }
            // Once more, so that the window has taken in the expansion that waits.
            if (!std::exchange(reached, true))
                return;
            window.Image1->flushRepaint();
            QCoreApplication::processEvents();
            grabbed = window.grab().save(image);
            stepper.stop();
            window.pace().stop();
        });
        stepper.start(0);
        QTest::mouseClick(window.Button3, Qt::LeftButton);
        if (!grabbed || !driver.unexpected().isEmpty()) {
            std::fprintf(stderr, "the search was not paused at %lld, or %s was not written\n", pausedAt,
                         qPrintable(image));
            return 1;
        }
        return 0;
    }
    driver.expect(ModalDriver::PressOk(&saved));
    QTest::mouseClick(window.Button3, Qt::LeftButton);
    QTest::qWait(50);

    if (!driver.unexpected().isEmpty() || driver.pending() != 0 || saved.text != QStringLiteral("Ulozeno")) {
        std::fprintf(stderr, "the track was not solved: %s\n", qPrintable(driver.unexpected().join("; ")));
        return 1;
    }
    if (!window.grab().save(image)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(image));
        return 1;
    }
    return 0;
}
