// A small grey-scale raster image and its PNG form. The QR code of the
// detail page is painted into a TBitmap and saved with SaveToFile.
//
// A TBitmap is a plain value; it is not synchronised, so one thread at a time
// uses it. SaveToFile is crash-safe: the image appears complete or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TBitmap {
 public:
  static constexpr std::uint8_t kBlack = 0;
  static constexpr std::uint8_t kWhite = 255;

  TBitmap() = default;  // 0 x 0
  TBitmap(int aWidth, int aHeight, std::uint8_t aFill = kWhite);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  // New size, every pixel aFill. REQUIRES: sizes >= 0 (else std::invalid_argument).
  void SetSize(int aWidth, int aHeight, std::uint8_t aFill = kWhite);

  // Grey level 0 (black) .. 255 (white). REQUIRES: the pixel lies inside the
  // image (else std::out_of_range).
  std::uint8_t GetPixel(int aX, int aY) const;
  void SetPixel(int aX, int aY, std::uint8_t aGrey);

  // The image as PNG bytes: 1-bit grey-scale when every pixel is black or
  // white, else 8-bit. Throws std::runtime_error for an empty image or when
  // the PNG library fails.
  std::string EncodePNG() const;
  // Writes EncodePNG() to a temporary file beside aPath and renames it into
  // place, without flushing it to disk (images are drawn again on request);
  // on failure (std::runtime_error) no file is left behind and an old aPath
  // is untouched.
  void SaveToFile(const std::filesystem::path& aPath) const;

 private:
  std::size_t xIndex(int aX, int aY) const;

  int FWidth = 0;
  int FHeight = 0;
  std::vector<std::uint8_t> FPixels;  // row-major, FWidth * FHeight
};
