#pragma once

#include <QProcessEnvironment>

// The environment that tests start the solver in: the test's own, with the system's reasons in the failure
// texts in English whatever language the tests run in.
inline QProcessEnvironment SolverEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}
