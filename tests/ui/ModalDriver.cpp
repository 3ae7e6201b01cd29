/*
 * A repeating timer looks for the active modal widget while the code under test sits in that
 * widget's own event loop, and hands it to the oldest queued step. Tests queue steps with expect()
 * before they trigger the dialog, because a modal found with an empty queue is noted and closed.
 * The static factories build steps that copy what the dialog shows into a caller's struct, then
 * answer it. These structs are held by pointer, so they must outlive the step.
 */
#include "ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

constexpr const char* AnsweredProperty = "answeredByDriver";

QWindow* TransientParent(const QWidget* modal)
{
    // A widget has no window handle until its native window is created.
    return modal->windowHandle() ? modal->windowHandle()->transientParent() : nullptr;
}

void Record(QFileDialog* dialog, SeenFileDialog* seen)
{
    if (!seen)
        return;
    seen->shown = true;
    // The field is looked up by its object name in Qt's own dialog; where there is none, filledIn
    // keeps its earlier value.
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        seen->filledIn = edit->text();
    seen->acceptMode = dialog->acceptMode();
    seen->fileMode = dialog->fileMode();
    seen->options = dialog->options();
    seen->nameFilters = dialog->nameFilters();
    seen->defaultSuffix = dialog->defaultSuffix();
    seen->windowTitle = dialog->windowTitle();
    seen->modality = dialog->windowModality();
    seen->transientParent = TransientParent(dialog);
}

void Record(QMessageBox* box, SeenBox* seen)
{
    if (!seen)
        return;
    seen->shown = true;
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    // Emptied first, so that a struct used for two boxes doesn't gather the buttons of both.
    // Mnemonic marks are dropped below: "&OK" is recorded as "OK".
    seen->buttons.clear();
    for (QAbstractButton* button : box->buttons())
        seen->buttons.append(button->text().remove(u'&'));
    seen->frame = box->frameGeometry();
    seen->modality = box->windowModality();
    seen->transientParent = TransientParent(box);
}

void Close(QWidget* modal)
{
    // reject() ends a dialog's exec() even for a message box without an escape button, which would
    // ignore close().
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace

ModalDriver::ModalDriver()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

ModalDriver::~ModalDriver() = default;

ModalDriver& ModalDriver::expect(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

void ModalDriver::poll()
{
    // A step may run the event loop itself, for instance by waiting, and the timer then fires
    // again inside it.
    if (m_busy)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    // A widget once answered is marked, since the next dialog may be made at the same address.
    if (!modal || !modal->isVisible() || modal->property(AnsweredProperty).toBool())
        return;
    // Marked before the step runs, so that AnswerAgain() called within the step has the last word.
    modal->setProperty(AnsweredProperty, true);
    m_busy = true;
    if (m_steps.empty()) {
        QString description = QString::fromLatin1(modal->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            description += QStringLiteral(": ") + box->text();
        m_unexpected.append(description);
        Close(modal);
    } else {
        // Taken off the queue before it runs, so pending() no longer counts it and the step may
        // itself call expect().
        const Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step(modal);
        if (modal->isVisible()) {
            m_unexpected.append(QStringLiteral("left open by its step: ") +
                                QString::fromLatin1(modal->metaObject()->className()));
            Close(modal);
        }
    }
    m_busy = false;
}

ModalDriver::Step ModalDriver::AcceptFile(const QString& name, SeenFileDialog* seen)
{
    return [name, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // Returning here leaves the widget open, which poll() then reports and closes.
        if (!dialog)
            return;
        Record(dialog, seen);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return;
        // As a user would: the name typed into the focused field replaces what the dialog had selected.
        QApplication::setActiveWindow(dialog);
        edit->setFocus(Qt::OtherFocusReason);
        edit->setText(name);
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still reaches the file dialog's version.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog checks the typed name here
    };
}

ModalDriver::Step ModalDriver::CancelFile(SeenFileDialog* seen)
{
    return [seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return;
        Record(dialog, seen);
        dialog->reject();
    };
}

ModalDriver::Step ModalDriver::PressOk(SeenBox* seen)
{
    return [seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        Record(box, seen);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
    };
}

ModalDriver::Step ModalDriver::PressKey(int key, SeenBox* seen, bool* closedByKey)
{
    return [key, seen, closedByKey](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        Record(box, seen);
        QTest::keyClick(box, Qt::Key(key));
        // Read before the OK button is tried, so that it tells of the key alone.
        if (closedByKey)
            *closedByKey = !box->isVisible();
        if (box->isVisible())
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
    };
}

void ModalDriver::AnswerAgain(QWidget* modal)
{
    modal->setProperty(AnsweredProperty, false);
}
