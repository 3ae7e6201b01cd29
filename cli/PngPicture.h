#pragma once

#include <QByteArray>
#include <QString>

namespace trasa {

class PixelSurface;

// The surface as a PNG picture of its own size: 8-bit RGB, no other chunk than the picture's, so that the
// same pixels always give the same bytes. Empty when libpng refuses the surface (one of no pixels); throws
// std::bad_alloc when memory runs out.
QByteArray EncodePng(const PixelSurface& surface);

// Writes the surface as a PNG file the way the solution file is written (WriteText). Fails with "Cannot
// create file <name>" whenever the picture could not be written whole.
void WritePicture(const QString& fileName, const PixelSurface& surface);

} // namespace trasa
