#include "NativeFile.h"
#include "ProgramTitle.h"
#include "Unit1.h"

#include <QApplication>

// The program takes no command line of its own: start-up builds and shows the window and runs the event
// loop until the window is closed.
int main(int argc, char** argv)
{
    // A file-size limit makes writing the solution fail, reported as such, instead of ending the program.
    trasa::IgnoreFileSizeSignal();
    QApplication application(argc, argv);
    trasa::TakeProgramTitle();
    int result = 0;
    {
        trasa::TForm1 window;
        window.show();
        result = QApplication::exec();
        // Leaving this block releases the search queue, then the map grid, with the window.
    }
    return result;
}
