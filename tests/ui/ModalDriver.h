#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <functional>

// What a test saw of a file dialog before it answered it.
struct SeenFileDialog {
    bool shown = false;
    QString filledIn; // the name in the file name field
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::Options options;
    QStringList nameFilters;
    QString defaultSuffix;
    QString windowTitle;
    Qt::WindowModality modality = Qt::NonModal;
    QWindow* transientParent = nullptr; // the window it belongs to
};

// What a test saw of a message box before it closed it.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QRect frame;
    Qt::WindowModality modality = Qt::NonModal;
    QWindow* transientParent = nullptr; // the window it belongs to
};

// Answers the modal dialogs and message boxes of a test, one step per modal widget in the order in which
// they appear. A modal widget that no step expects is noted and closed, so a test never hangs on it.
class ModalDriver : public QObject {
public:
    // A step gets the modal widget and must close it.
    using Step = std::function<void(QWidget* modal)>;

    ModalDriver();
    ~ModalDriver() override;

    ModalDriver& expect(Step step);
    // Steps not yet used.
    int pending() const { return int(m_steps.size()); }
    // Descriptions of the modal widgets that came without a step.
    const QStringList& unexpected() const { return m_unexpected; }

    // Types the name into the file dialog's name field and accepts it.
    static Step AcceptFile(const QString& name, SeenFileDialog* seen = nullptr);
    static Step CancelFile(SeenFileDialog* seen = nullptr);
    // Clicks the message box's OK button.
    static Step PressOk(SeenBox* seen = nullptr);
    // Presses a key on the message box; closes it by its button when the key did not.
    static Step PressKey(int key, SeenBox* seen = nullptr, bool* closedByKey = nullptr);
    // Called by a step that leaves its modal widget hidden, to be shown again: the next step answers it when
    // it comes back.
    static void AnswerAgain(QWidget* modal);

private:
    void poll();

    QTimer m_timer;
    std::deque<Step> m_steps;
    QStringList m_unexpected;
    bool m_busy = false;
};
