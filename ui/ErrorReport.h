#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace trasa {

// The text that the error report shows for a failure's message: a "." is appended when the message is not
// empty and its last character lies above "." (so "Cannot open file " and "(0)" stay as they are).
QString ReportText(const QString& message);

// The error report: a modal box with a stop icon and one OK button, captioned with the program title; it
// belongs to the owner window and is placed as a ScreenCentredBox is.
void ShowErrorReport(const QString& message, QWidget* owner = nullptr);

// Runs one command of the owner window. Every failure that leaves it ends here and is shown by the error
// report, so no exception reaches Qt's event loop; the window then goes on.
void RunCommand(const std::function<void()>& command, QWidget* owner = nullptr);

} // namespace trasa
