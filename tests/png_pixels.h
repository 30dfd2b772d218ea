// A PNG file's pixels, read with Cairo, for the tests that look at what a
// program wrote or a screen showed.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

// The pixels as 0xRRGGBB, row by row, Width of them to a row; none, and a
// Width of 0, when the file cannot be read.
inline std::vector<std::uint32_t> PngPixels(const std::string& Path, int& Width) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(Path.c_str());
  std::vector<std::uint32_t> pixels;
  Width = 0;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    Width = cairo_image_surface_get_width(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
      for (int x = 0; x < Width; ++x) pixels.push_back(row[x] & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(image);
  return pixels;
}
