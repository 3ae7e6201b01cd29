#pragma once

#include <QString>

#include <functional>

namespace trasa {

// The text that the error report shows for a failure's message: a "." is appended when the message is not
// empty and its last character lies above "." (so "Cannot open file " and "(0)" stay as they are).
QString ReportText(const QString& message);

// The error report: a modal box with a stop icon and one OK button, captioned with the program title.
void ShowErrorReport(const QString& message);

// Runs one command of the window. Every failure that leaves it ends here and is shown by the error report,
// so no exception reaches Qt's event loop; the window then goes on.
void RunCommand(const std::function<void()>& command);

} // namespace trasa
