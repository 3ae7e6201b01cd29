#pragma once

#include "RouteFound.h"

#include <QString>

#include <utility>

namespace trasa {

// The route found of a driver without a window: the solution file is named when it starts, and nobody is
// told of it once written.
class FixedSolutionFile final : public RouteFound {
public:
    explicit FixedSolutionFile(QString name) : m_name(std::move(name)) {}
    QString solutionFileName() override { return m_name; }
    void solutionWritten() override {}

private:
    QString m_name;
};

} // namespace trasa
