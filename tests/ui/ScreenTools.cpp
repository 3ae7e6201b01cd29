/*
 * Runs outside tools as child processes, captures the X root window through a temporary PNG file
 * and compares two captures pixel by pixel.
 */
#include "ScreenTools.h"

#include "TestFiles.h"

#include <QProcess>

int RunTool(const QString& tool, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(tool, arguments);
    // A tool that cannot be started makes waitForFinished return false as well, so it gives -1
    // too. One still running after 30 seconds is killed when process is destroyed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode();
}

QImage Screen(const TestFiles& files)
{
    const QString shot = files.path("screen.png");
    if (RunTool(QStringLiteral("import"), {"-window", "root", shot}) != 0)
        return {};
    return QImage(shot).convertToFormat(QImage::Format_RGB32);
}

QStringList PointerSteps(QPoint point, QSize screen)
{
    const auto move = [](int x, int y) {
        return QStringList{"mousemove", QString::number(x), QString::number(y), "sleep", "0.1"};
    };
    return move(screen.width() - 1, screen.height() - 1) + move(0, 0) + move(point.x(), point.y());
}

QRect Changed(const QImage& before, const QImage& after)
{
    QRect changed;
    if (before.size() != after.size())
        return QRect(QPoint(0, 0), after.size());
    for (int y = 0; y < after.height(); ++y) {
        // The cast needs 32-bit pixels in both images, as Screen delivers them with Format_RGB32;
        // other depths would be misread.
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x)
            if (a[x] != b[x])
                changed |= QRect(x, y, 1, 1);
    }
    return changed;
}
