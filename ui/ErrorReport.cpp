/*
 * Runs a command and turns an exception it throws into a modal error box, with the text chosen by
 * the exception's type and finished with a full stop where needed.
 */
#include "ErrorReport.h"

#include "Failure.h"
#include "ScreenCentredBox.h"

#include <QCoreApplication>

#include <exception>
#include <new>

namespace trasa {

QString ReportText(const QString& message)
{
    // The emptiness test must come first, since back() needs a character.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowErrorReport(const QString& message, QWidget* owner)
{
    ScreenCentredBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ReportText(message),
                         QMessageBox::Ok, owner);
    box.exec();
}

void RunCommand(const std::function<void()>& command, QWidget* owner)
{
    try {
        command();
    } catch (const Failure& failure) {
        ShowErrorReport(failure.text(), owner);
    } catch (const std::bad_alloc&) {
        // Must be caught before std::exception, its base class, which would otherwise take it.
        ShowErrorReport(QStringLiteral("Out of memory"), owner);
    } catch (const std::exception& failure) {
        ShowErrorReport(QString::fromLocal8Bit(failure.what()), owner);
    }
}

} // namespace trasa
