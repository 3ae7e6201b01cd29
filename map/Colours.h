#pragma once

#include <QtGlobal>

#include <optional>

// Colours as 24-bit values packed 0x00BBGGRR, red in the low byte.
namespace trasa {

using TColor = quint32;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clPurple = 0x800080;

// The map colour table, tested in the order "X", "S", "C", ".", ":"; other characters are not painted.
constexpr std::optional<TColor> MapColour(char c)
{
    switch (c) {
    case 'X':
        return clBlack;
    case 'S':
        return clRed;
    case 'C':
        return clGreen;
    case '.':
        return clWhite;
    case ':':
        return clGray;
    default:
        return std::nullopt;
    }
}

// The colour of step j of a found route: a plain sum, so the red byte carries into the green one from
// step 26.
constexpr TColor RouteColour(qint32 step)
{
    return clPurple + 5u * static_cast<quint32>(step);
}

} // namespace trasa
