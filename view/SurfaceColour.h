#pragma once

#include "PixelSurface.h"

#include <QColor>

namespace trasa {

// A colour packed 0x00BBGGRR as Qt's 0xAARRGGBB, opaque: the pixel value on the map view's surface.
constexpr QRgb ToQRgb(TColor colour)
{
    return ToSurfacePixel(colour);
}

} // namespace trasa
