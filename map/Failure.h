#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace trasa {

// A failure that abandons the command in progress. Its text is what the window shows; the reason, where the
// system gave one ("No such file or directory"), is added by the solver, which prints textWithReason().
class Failure : public std::exception {
public:
    explicit Failure(QString text, QString reason = QString())
        : m_text(std::move(text)), m_reason(std::move(reason)), m_utf8(m_text.toUtf8())
    {
    }

    const QString& text() const noexcept { return m_text; }
    const QString& reason() const noexcept { return m_reason; }
    // "text: reason", or the text alone where there is no reason.
    QString textWithReason() const
    {
        return m_reason.isEmpty() ? m_text : m_text + QStringLiteral(": ") + m_reason;
    }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QString m_reason;
    QByteArray m_utf8;
};

} // namespace trasa
