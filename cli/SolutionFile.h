#pragma once

#include "RouteFound.h"

#include <QString>

namespace trasa {

// The route found as the solver writes it: to a file named once, before the search. Counts the solutions
// written, for the benchmark's and the tests' drivers.
class SolutionFile final : public RouteFound {
public:
    explicit SolutionFile(QString name);

    QString solutionFileName() override { return m_name; }
    void solutionWritten() override { ++m_written; }

    int written() const { return m_written; }

private:
    QString m_name;
    int m_written = 0;
};

} // namespace trasa
