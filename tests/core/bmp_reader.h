/*
 * Loads a whole BMP into memory, checks its header and converts its rows into a LawnPicture, top
 * row first. Pixel bytes go through at(), so a file cut short raises std::out_of_range.
 */
#pragma once

#include "core/lawnpicture.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// Reads an uncompressed 24- or 32-bit BMP, so that core tests can use the
// sample lawn without the window's image reader.
inline LawnPicture readBmp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    auto u16 = [&](std::size_t o) { return std::uint32_t(b.at(o) | b.at(o + 1) << 8); };
    auto u32 = [&](std::size_t o) { return u16(o) | u16(o + 2) << 16; };
    // A file that cannot be opened yields no bytes and is refused here too.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        throw std::runtime_error("not a BMP: " + path);
    const std::uint32_t offset = u32(10);
    const int width = static_cast<int>(u32(18));
    const int rawHeight = static_cast<int>(u32(22));
    const int bits = static_cast<int>(u16(28));
    if ((bits != 24 && bits != 32) || u32(30) != 0)
        throw std::runtime_error("unsupported BMP: " + path);
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    // Stored rows are padded to 4 bytes: 5 pixels at 24 bits take 15, so the stride is 16.
    const std::size_t stride = (std::size_t(width) * (bits / 8) + 3) / 4 * 4;
    std::vector<TGraphicsColor> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        // A positive height means the bottom row is stored first: of 5 rows, y = 0 reads row 4.
        const std::size_t row = rawHeight < 0 ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const std::size_t o = offset + row * stride + std::size_t(x) * (bits / 8);
            // The file stores blue, green, red; the result holds red in its low byte.
            pixels[std::size_t(y) * width + x] = b.at(o + 2) | b.at(o + 1) << 8 | b.at(o) << 16;
        }
    }
    return LawnPicture(width, height, std::move(pixels));
}
