// Writes a small stored (uncompressed) zip archive with any entry names and Unix
// modes, so tests can make archives that the archive program itself would never
// produce: ".." names, absolute names, links.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kestrale::testing {

struct ZipEntry {
  std::string name;
  std::string data;            // for a link: its target
  uint32_t mode = 0100644;     // Unix mode: 0100644 file, 040755 folder, 0120777 link
};

inline uint32_t crc32Of(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  std::string out, central;
  auto u16 = [](std::string& s, uint32_t v) { s.push_back(char(v & 0xFF)), s.push_back(char((v >> 8) & 0xFF)); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  for (const auto& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = crc32Of(e.data), size = static_cast<uint32_t>(e.data.size());
    u32(out, 0x04034b50), u16(out, 10), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
    u32(out, crc), u32(out, size), u32(out, size), u16(out, uint32_t(e.name.size())), u16(out, 0);
    out += e.name;
    out += e.data;
    u32(central, 0x02014b50), u16(central, (3u << 8) | 20), u16(central, 10), u16(central, 0), u16(central, 0);
    u16(central, 0), u16(central, 0x21), u32(central, crc), u32(central, size), u32(central, size);
    u16(central, uint32_t(e.name.size())), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    u32(central, e.mode << 16), u32(central, offset);
    central += e.name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, uint32_t(entries.size())), u16(out, uint32_t(entries.size()));
  u32(out, static_cast<uint32_t>(central.size())), u32(out, centralOffset), u16(out, 0);
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace kestrale::testing
