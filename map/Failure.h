#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace trasa {

// A failure that abandons the command in progress. Its text is what the user is shown.
class Failure : public std::exception {
public:
    explicit Failure(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}

    const QString& text() const noexcept { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

} // namespace trasa
