// Reading a PNG back as 0x00RRGGBB words, to compare saved pictures with
// what the program drew. Needs libpng (the including test links PNG::PNG).
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/Headless.h"

namespace vizo::testing {

// nullopt with the reason in error when the file does not decode; rgb tells
// whether the file itself was 8-bit RGB.
inline std::optional<platform::Picture> ReadPng(const std::filesystem::path& file, std::string* error = nullptr,
                                                bool* rgb = nullptr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.string().c_str())) {
    if (error) *error = image.message;
    return std::nullopt;
  }
  if (rgb) *rgb = image.format == PNG_FORMAT_RGB;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    if (error) *error = image.message;
    return std::nullopt;
  }
  platform::Picture out{static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), {}};
  out.pixels.reserve(bytes.size() / 3);
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    out.pixels.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
  return out;
}

}  // namespace vizo::testing
