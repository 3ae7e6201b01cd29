#include "FileDialogs.h"

#include <QDir>

namespace trasa {

TFileDialog::TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode)
    : QObject(owner), m_owner(owner), m_mode(mode)
{
}

bool TFileDialog::Execute()
{
    QFileDialog dialog(m_owner);
    // Qt's own dialog on every platform, so that it behaves the same everywhere and can be driven in tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(m_mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    FileName = QDir::toNativeSeparators(chosen.first());
    return true;
}

} // namespace trasa
