/*
 * Runs a ScreenCentredBox on the stack until it is closed, captioned with whatever application
 * name is set by then.
 */
#include "SavedMessage.h"

#include "ScreenCentredBox.h"

#include <QCoreApplication>

namespace trasa {

void ShowSaved(QWidget* owner)
{
    ScreenCentredBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), QStringLiteral("Ulozeno"),
                         QMessageBox::Ok, owner);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

} // namespace trasa
