// Just enough PNG writing for the news pictures; zlib does the compression and the checksums.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "news.h"

namespace kestrale::devserver {

namespace {

// Writes big-endian, the byte order PNG uses for chunk lengths, dimensions and CRCs.
void put32(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// The length counts only the data, while the CRC covers the four type bytes plus the data. `type`
// must have at least four characters.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                         static_cast<uInt>(typed.size()))));
}

// Takes the byte at `shift` from each packed colour and interpolates linearly, truncating the
// result: t 0 gives a's byte, t 1 gives b's byte, and bytes 0 and 255 at t 0.5 give 127.
unsigned char mix(unsigned a, unsigned b, int shift, double t) {
  double x = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
  return static_cast<unsigned char>(x);
}

}  // namespace

std::string gradientPng(int width, int height, unsigned from, unsigned to) {
  std::vector<unsigned char> raw;
  // Each row is one filter byte followed by three bytes per pixel.
  raw.reserve(static_cast<size_t>(height) * (1 + width * 3));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      // Averages the horizontal and vertical fractions, so t runs from 0 at the top-left to just
      // under 1 at the bottom-right.
      double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2;
      bool stripe = ((x + y) / 24) % 6 == 0;  // a few light bands so the picture reads as one
      for (int shift : {16, 8, 0}) {
        unsigned char c = mix(from, to, shift, t);
        // Moves a striped pixel a sixth of the way toward 255; for example, 60 becomes 60 + 195/6
        // = 92.
        raw.push_back(stripe ? static_cast<unsigned char>(c + (255 - c) / 6) : c);
      }
    }
  }
  // compressBound gives the worst-case size; packedSize is then updated to the real size and the
  // buffer trimmed to it.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(),
                static_cast<uLong>(raw.size()), 6) != Z_OK) {
    // An empty string signals that compression failed.
    return {};
  }
  packed.resize(packedSize);

  std::string header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace

  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace kestrale::devserver
