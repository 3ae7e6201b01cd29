#pragma once

#include "Failure.h"

#include <QString>

#include <functional>

// The text of the failure that the action ends with, or "<no failure>".
inline QString FailureText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const trasa::Failure& failure) {
        return failure.text();
    }
    return QStringLiteral("<no failure>");
}
