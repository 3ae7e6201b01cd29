#pragma once

#include "Colours.h"

#include <QColor>

namespace trasa {

// A colour packed 0x00BBGGRR as Qt's 0xAARRGGBB, opaque: the pixel value on the map view's surface.
constexpr QRgb ToQRgb(TColor colour)
{
    return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace trasa
