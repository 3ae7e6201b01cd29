#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class TestFiles;

// Runs a tool to its end and gives its exit code, or -1; its standard output where asked.
int RunTool(const QString& tool, const QStringList& arguments, QByteArray* output = nullptr);

// What the X server's screen shows (ImageMagick's import), in its device pixels; under the compositor of
// scripts/with-weston, the compositor's whole output. A null image where it cannot be read.
QImage Screen(const TestFiles& files);

// The steps of xdotool that move the pointer to a point of a screen of this size. weston's X11 backend
// moves its pointer by the steps that the X pointer takes, not to where it is: the pointer is first pushed
// into the top left corner, where the compositor's pointer stops too.
QStringList PointerSteps(QPoint point, QSize screen);

// The rectangle of the pixels in which two screens differ; empty where they are the same.
QRect Changed(const QImage& before, const QImage& after);
