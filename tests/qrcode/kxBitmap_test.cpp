// TBitmap and its PNG output (read back with libpng).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include "kxBitmap.h"
#include "qr_test_support.h"

namespace {

// Decodes PNG bytes to 8-bit grey pixels; false when libpng refuses them.
bool xReadPNG(const std::string& aBytes, int& aWidth, int& aHeight,
              std::vector<std::uint8_t>& aPixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, aBytes.data(), aBytes.size())) return false;
  image.format = PNG_FORMAT_GRAY;
  aPixels.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, aPixels.data(), 0, nullptr) != 0;
  aWidth = static_cast<int>(image.width);
  aHeight = static_cast<int>(image.height);
  return ok;
}

int xBitDepth(const std::string& aBytes) { return static_cast<unsigned char>(aBytes.at(24)); }

std::size_t xFilesIn(const std::filesystem::path& aFolder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(aFolder)) ++count;
  return count;
}

}  // namespace

TEST(TBitmap, PixelsAndSize) {
  TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  bitmap.SetSize(3, 2);
  EXPECT_EQ(bitmap.GetPixel(2, 1), TBitmap::kWhite);
  bitmap.SetPixel(2, 1, 7);
  EXPECT_EQ(bitmap.GetPixel(2, 1), 7);
  EXPECT_THROW(bitmap.GetPixel(3, 0), std::out_of_range);
  EXPECT_THROW(bitmap.SetPixel(0, -1, 0), std::out_of_range);
  EXPECT_THROW(bitmap.SetSize(-1, 2), std::invalid_argument);
  EXPECT_THROW(TBitmap().EncodePNG(), std::runtime_error);
}

TEST(TBitmap, PNGRoundTrip) {
  // Black and white is written with one bit per pixel; widths that are not
  // a multiple of eight pad each row.
  for (const int width : {1, 8, 13, 58}) {
    TBitmap bitmap(width, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < width; ++x)
        if ((x * 7 + y * 3) % 5 < 2) bitmap.SetPixel(x, y, TBitmap::kBlack);
    const std::string png = bitmap.EncodePNG();
    EXPECT_EQ(xBitDepth(png), 1);
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(xReadPNG(png, w, h, pixels));
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < width; ++x)
        EXPECT_EQ(pixels[y * width + x], bitmap.GetPixel(x, y)) << x << "," << y;
  }
  // Other grey levels keep eight bits.
  TBitmap grey(2, 1);
  grey.SetPixel(0, 0, 128);
  const std::string png = grey.EncodePNG();
  EXPECT_EQ(xBitDepth(png), 8);
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  ASSERT_TRUE(xReadPNG(png, w, h, pixels));
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{128, 255}));
}

TEST(TBitmap, SaveToFileReplacesWholeFilesOnly) {
  qrtest::TTempDir dir;
  const auto path = dir / "qr.png";
  qrtest::WriteFile(path, "old content");
  TBitmap bitmap(4, 4, TBitmap::kBlack);
  bitmap.SaveToFile(path);
  EXPECT_EQ(qrtest::ReadFile(path), bitmap.EncodePNG());
  EXPECT_EQ(xFilesIn(dir.Path()), 1u);  // no temporary file left
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IROTH, 0u);  // readable by the web server

  // An empty image is refused before anything is written.
  EXPECT_THROW(TBitmap().SaveToFile(path), std::runtime_error);
  EXPECT_EQ(qrtest::ReadFile(path), bitmap.EncodePNG());
  // A missing folder: an error, and nothing appears.
  EXPECT_THROW(bitmap.SaveToFile(dir / "missing" / "qr.png"), std::runtime_error);
  EXPECT_EQ(xFilesIn(dir.Path()), 1u);
}
