#include "ErrorReport.h"

#include "Failure.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <exception>
#include <new>

namespace trasa {

QString ReportText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowErrorReport(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ReportText(message),
                    QMessageBox::Ok);
    box.exec();
}

void RunCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const Failure& failure) {
        ShowErrorReport(failure.text());
    } catch (const std::bad_alloc&) {
        ShowErrorReport(QStringLiteral("Out of memory"));
    } catch (const std::exception& failure) {
        ShowErrorReport(QString::fromLocal8Bit(failure.what()));
    }
}

} // namespace trasa
