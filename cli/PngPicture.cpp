#include "PngPicture.h"

#include "Failure.h"
#include "NativeFile.h"
#include "PixelSurface.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace trasa {

namespace {

// libpng reports its errors by a long jump back to the encoder, which holds nothing that needs destroying
// at that point; a failure to grow the output becomes such an error too, so no exception crosses libpng.
struct Output {
    QByteArray bytes;
    bool outOfMemory = false;
};

void AppendData(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        output->bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) {
        output->outOfMemory = true;
        png_error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

void IgnoreWarning(png_structp, png_const_charp) {}

// Returns false when libpng failed; the rows are the surface's own, 4 bytes a pixel.
bool Encode(const PixelSurface& surface, Output* output)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, output, AppendData, NoFlush);
    png_set_IHDR(png, info, png_uint_32(surface.width()), png_uint_32(surface.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The map view is made of squares of one colour, so a row is most often the one above it again: the "up"
    // filter turns it into zeros, and compresses as well as trying every filter on every row, in less time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    // A surface pixel is 0xFFRRGGBB in the machine's byte order: libpng drops the 0xFF byte and takes the
    // other three in the order it finds them.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    for (int y = 0; y < surface.height(); ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(surface.constScanLine(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray EncodePng(const PixelSurface& surface)
{
    Output output;
    const bool encoded = Encode(surface, &output);
    if (output.outOfMemory)
        throw std::bad_alloc();
    return encoded ? std::move(output.bytes) : QByteArray();
}

void WritePicture(const QString& fileName, const PixelSurface& surface)
{
    const QByteArray picture = EncodePng(surface);
    if (picture.isEmpty())
        throw Failure(QStringLiteral("Cannot create file ") + fileName);
    WriteText(fileName, picture);
}

} // namespace trasa
