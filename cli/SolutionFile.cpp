/*
 * Stores the output name that the solver later asks back.
 */
#include "SolutionFile.h"

#include <utility>

namespace trasa {

// The move spares a second reference-counted copy.
SolutionFile::SolutionFile(QString name) : m_name(std::move(name)) {}

} // namespace trasa
