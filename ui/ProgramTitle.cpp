#include "ProgramTitle.h"

#include <QGuiApplication>

#include <algorithm>

namespace trasa {

QString ProgramTitle(const QString& executablePath)
{
    // Both separators end a folder, so the rule reads a path the same on every system.
    const qsizetype slash = std::max(executablePath.lastIndexOf(u'/'), executablePath.lastIndexOf(u'\\'));
    QString title = executablePath.mid(slash + 1);
    if (const qsizetype dot = title.indexOf(u'.'); dot >= 0)
        title.truncate(dot);
    if (title.size() > 1)
        title = title.first(1) + title.mid(1).toLower();
    return title;
}

void TakeProgramTitle()
{
    QCoreApplication::setApplicationName(ProgramTitle(QCoreApplication::applicationFilePath()));
}

void IdentifyApplication()
{
    TakeProgramTitle();
    QGuiApplication::setDesktopFileName(QStringLiteral("trasa"));
}

} // namespace trasa
