#pragma once

// Picture files byte by byte, for the loader's tests: BMP files with the
// headers, palettes and run-length encodings Qt does not write, and PNG
// files of any announced size.

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace picturefiles {

inline void put16(QByteArray& b, quint32 v)
{
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>(v >> 8 & 0xff);
}

inline void put32(QByteArray& b, quint32 v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

inline void putBigEndian32(QByteArray& b, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b += static_cast<char>(v >> shift & 0xff);
}

enum class BmpHeader { Windows, Os2 };
inline constexpr quint32 Uncompressed = 0, Rle8 = 1, Rle4 = 2;

// A BMP: file header, a 40-byte header (or the 12-byte OS/2 one), the
// palette (four bytes an entry, three for OS/2) and `pixels` as given.
inline QByteArray bmpFile(int width, int height, int bits, quint32 compression,
                          const QList<QRgb>& palette, const QByteArray& pixels,
                          BmpHeader kind = BmpHeader::Windows)
{
    const bool os2 = kind == BmpHeader::Os2;
    const int infoSize = os2 ? 12 : 40;
    const int entry = os2 ? 3 : 4;
    const quint32 offset = 14 + infoSize + static_cast<quint32>(palette.size() * entry);
    QByteArray b = "BM";
    put32(b, offset + static_cast<quint32>(pixels.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, static_cast<quint32>(infoSize));
    if (os2) {
        put16(b, static_cast<quint32>(width));
        put16(b, static_cast<quint32>(height));
        put16(b, 1);
        put16(b, static_cast<quint32>(bits));
    } else {
        put32(b, static_cast<quint32>(width));
        put32(b, static_cast<quint32>(height));
        put16(b, 1);
        put16(b, static_cast<quint32>(bits));
        put32(b, compression);
        put32(b, static_cast<quint32>(pixels.size()));
        put32(b, 2835);
        put32(b, 2835);
        put32(b, static_cast<quint32>(palette.size()));
        put32(b, 0);
    }
    for (const QRgb c : palette) {
        b += static_cast<char>(qBlue(c));
        b += static_cast<char>(qGreen(c));
        b += static_cast<char>(qRed(c));
        if (!os2)
            b += '\0';
    }
    return b + pixels;
}

// Rows of palette indices, top row first.
using IndexRows = std::vector<std::vector<int>>;

// Uncompressed rows of `bits` (1, 4, 8) or 24 bits a pixel, bottom row
// first, each padded to four bytes. For 24 bits the "index" is 0xRRGGBB.
inline QByteArray plainPixels(const IndexRows& rows, int bits)
{
    QByteArray data;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        QByteArray line;
        if (bits == 24) {
            for (const int c : *row) {
                line += static_cast<char>(c & 0xff);
                line += static_cast<char>(c >> 8 & 0xff);
                line += static_cast<char>(c >> 16 & 0xff);
            }
        } else {
            const int perByte = 8 / bits;
            for (std::size_t x = 0; x < row->size(); x += perByte) {
                int byte = 0;
                for (int k = 0; k < perByte; ++k) {
                    const int v = x + k < row->size() ? (*row)[x + k] : 0;
                    byte |= v << (8 - bits * (k + 1));
                }
                line += static_cast<char>(byte);
            }
        }
        while (line.size() % 4 != 0)
            line += '\0';
        data += line;
    }
    return data;
}

// Run-length encoded rows (8 or 4 bits), bottom row first: repeats as
// (count, value), three or more differing pixels as a literal run padded to
// two bytes, an end-of-line after each row but the last, which ends with the
// end-of-bitmap mark.
inline QByteArray rlePixels(const IndexRows& rows, int bits)
{
    QByteArray data;
    const auto pack = [bits](const std::vector<int>& v, std::size_t from, std::size_t n) {
        QByteArray out;
        if (bits == 8) {
            for (std::size_t k = 0; k < n; ++k)
                out += static_cast<char>(v[from + k]);
        } else {
            for (std::size_t k = 0; k < n; k += 2)
                out += static_cast<char>(v[from + k] << 4 | (k + 1 < n ? v[from + k + 1] : 0));
        }
        if (out.size() % 2 != 0)
            out += '\0';
        return out;
    };
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const std::vector<int>& v = *row;
        std::size_t x = 0;
        while (x < v.size()) {
            std::size_t same = 1;
            while (x + same < v.size() && v[x + same] == v[x] && same < 255)
                ++same;
            std::size_t differing = 1;
            while (x + differing < v.size() && differing < 255 &&
                   (x + differing + 1 >= v.size() || v[x + differing] != v[x + differing + 1]))
                ++differing;
            if (same == 1 && differing >= 3) {
                data += '\0';
                data += static_cast<char>(differing);
                data += pack(v, x, differing);
                x += differing;
            } else {
                data += static_cast<char>(same);
                data += static_cast<char>(bits == 8 ? v[x] : v[x] << 4 | v[x]);
                x += same;
            }
        }
        data += '\0';
        data += row + 1 == rows.rend() ? '\1' : '\0';
    }
    return data;
}

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k)
            crc = crc >> 1 ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of one-bit grey pixels, all zero: its size only costs the zlib
// stream a few bytes per thousand rows. A picture far larger than the file.
inline QByteArray blackPng(quint32 width, quint32 height)
{
    const auto chunk = [](const char* type, const QByteArray& body) {
        QByteArray c;
        putBigEndian32(c, static_cast<quint32>(body.size()));
        const QByteArray typed = QByteArray(type) + body;
        c += typed;
        putBigEndian32(c, crc32(typed));
        return c;
    };
    QByteArray header;
    putBigEndian32(header, width);
    putBigEndian32(header, height);
    header += QByteArray("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, filter, no interlace
    const QByteArray raw(static_cast<qsizetype>((width + 7) / 8 + 1) * height, '\0');
    const QByteArray zlib = qCompress(raw, 9).mid(4); // without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", {});
}

} // namespace picturefiles
