/*
 * Holds a grey-scale image as one byte per pixel in row order and turns it into PNG through
 * libpng. EncodePNG decides between 1-bit and 8-bit output, packs the rows into one buffer and
 * hands row pointers to xWritePNG, whose write callback appends the output to a string. libpng
 * errors come back by longjmp to xWritePNG and become a false result, which EncodePNG reports as
 * an exception.
 */
#include "kxBitmap.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <stdexcept>

#include "kxFiles.h"

namespace {

// Collects libpng's output; a failed append is reported by the flag so
// that no C++ exception crosses the C library.
struct TPNGSink {
  std::string* Data;
  bool Failed;
};

extern "C" void xPNGWrite(png_structp aPNG, png_bytep aBytes, png_size_t aLength) {
  auto* sink = static_cast<TPNGSink*>(png_get_io_ptr(aPNG));
  try {
    sink->Data->append(reinterpret_cast<const char*>(aBytes), aLength);
  } catch (...) {
    sink->Failed = true;
  }
  // Raised outside the catch block, so the longjmp leaves no C++ handler active; it returns to the
  // setjmp in xWritePNG.
  if (sink->Failed) png_error(aPNG, "out of memory");
}

extern "C" void xPNGFlush(png_structp) {}

// libpng reports errors by longjmp: this frame holds only trivially
// destructible locals, so the jump skips no destructor.
bool xWritePNG(TPNGSink* aSink, png_uint_32 aWidth, png_uint_32 aHeight, int aBitDepth,
               png_bytepp aRows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Every libpng error after this point jumps here, including the one xPNGWrite raises, and both
  // structures are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, aSink, xPNGWrite, xPNGFlush);
  png_set_IHDR(png, info, aWidth, aHeight, aBitDepth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, aRows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

TBitmap::TBitmap(int aWidth, int aHeight, std::uint8_t aFill) { SetSize(aWidth, aHeight, aFill); }

void TBitmap::SetSize(int aWidth, int aHeight, std::uint8_t aFill) {
  if (aWidth < 0 || aHeight < 0) throw std::invalid_argument("negative bitmap size");
  // The sizes are multiplied as size_t, so large dimensions do not overflow int.
  FPixels.assign(static_cast<std::size_t>(aWidth) * static_cast<std::size_t>(aHeight), aFill);
  FWidth = aWidth;
  FHeight = aHeight;
}

std::size_t TBitmap::xIndex(int aX, int aY) const {
  if (aX < 0 || aY < 0 || aX >= FWidth || aY >= FHeight)
    throw std::out_of_range("pixel outside the bitmap");
  return static_cast<std::size_t>(aY) * static_cast<std::size_t>(FWidth) +
         static_cast<std::size_t>(aX);
}

std::uint8_t TBitmap::GetPixel(int aX, int aY) const { return FPixels[xIndex(aX, aY)]; }

void TBitmap::SetPixel(int aX, int aY, std::uint8_t aGrey) { FPixels[xIndex(aX, aY)] = aGrey; }

std::string TBitmap::EncodePNG() const {
  if (Empty()) throw std::runtime_error("cannot write an empty image as PNG");
  bool blackAndWhite = true;
  for (std::uint8_t pixel : FPixels)
    if (pixel != kBlack && pixel != kWhite) {
      blackAndWhite = false;
      break;
    }
  const std::size_t width = static_cast<std::size_t>(FWidth);
  // In 1-bit form each row is rounded up to whole bytes: a width of 10 takes 2 bytes.
  const std::size_t rowBytes = blackAndWhite ? (width + 7) / 8 : width;
  // Zero-filled, so black pixels and the unused padding bits at the end of a 1-bit row stay 0.
  std::vector<png_byte> packed(rowBytes * static_cast<std::size_t>(FHeight), 0);
  std::vector<png_bytep> rows(static_cast<std::size_t>(FHeight));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    png_bytep row = packed.data() + y * rowBytes;
    rows[y] = row;
    const std::uint8_t* source = FPixels.data() + y * width;
    if (!blackAndWhite) {
      std::copy(source, source + width, row);
      continue;
    }
    for (std::size_t x = 0; x < width; ++x)
      if (source[x] == kWhite) row[x / 8] |= static_cast<png_byte>(0x80u >> (x % 8));
  }
  std::string data;
  TPNGSink sink{&data, false};
  if (!xWritePNG(&sink, static_cast<png_uint_32>(FWidth), static_cast<png_uint_32>(FHeight),
                 blackAndWhite ? 1 : 8, rows.data()))
    throw std::runtime_error("PNG encoding failed");
  return data;
}

void TBitmap::SaveToFile(const std::filesystem::path& aPath) const {
  // Images are drawn again on every request: no waiting for the disk.
  WriteFileAtomic(aPath, EncodePNG(), TFileSync::None);
}
