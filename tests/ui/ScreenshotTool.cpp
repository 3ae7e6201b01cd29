#include "ModalDriver.h"
#include "ProgramTitle.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <cstdio>

// trasa-screenshot MAP SOLUTION IMAGE: runs the program's window as a user would, choosing the map and the
// solution file in the dialogs and pressing "Zpracovat", closes "Ulozeno", and saves the window as an image.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    trasa::IdentifyApplication();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: trasa-screenshot MAP SOLUTION IMAGE\n");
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
    driver.expect(ModalDriver::AcceptFile(map))
        .expect(ModalDriver::AcceptFile(solution))
        .expect(ModalDriver::PressOk(&saved));
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    QTest::mouseClick(window.Button2, Qt::LeftButton);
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
