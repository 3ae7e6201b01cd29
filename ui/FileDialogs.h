#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>

namespace trasa {

// A file dialog that holds the name the user last accepted. Execute() shows Qt's own dialog modally with
// that name filled in; neither the file nor its folder has to exist, no filter, extension, title or folder
// is set, and nothing is asked before an existing file is chosen.
class TFileDialog : public QObject {
    Q_OBJECT

public:
    // The full path of the file last accepted; empty until the dialog is first accepted.
    QString FileName;

    // True when the user accepted a name, which FileName then holds; false when cancelled, and FileName
    // stays as it was.
    bool Execute();

protected:
    TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode);

private:
    QWidget* m_owner;
    QFileDialog::AcceptMode m_mode;
};

// Chooses the map file.
class TOpenDialog : public TFileDialog {
    Q_OBJECT

public:
    explicit TOpenDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptOpen) {}
};

// Chooses the solution file.
class TSaveDialog : public TFileDialog {
    Q_OBJECT

public:
    explicit TSaveDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptSave) {}
};

} // namespace trasa
