// Reads the lander pictures for the tests: the raw bytes of a resource and a strict reader of
// the one BMP form the pictures use (24-bit, uncompressed, bottom-up, no palette).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace orbelin::test {

struct Pixel {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Lets test failures show a pixel as (r, g, b).
void PrintTo(const Pixel& p, std::ostream* os);

struct BmpHeader {
    std::uint32_t fileSize = 0, pixelOffset = 0, infoSize = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t planes = 0, bitsPerPixel = 0;
    std::uint32_t compression = 0, imageSize = 0, coloursUsed = 0;
};

struct Bmp {
    BmpHeader header;
    std::vector<Pixel> pixels; // top row first, whatever the row order in the file
    int width() const { return header.width; }
    int height() const { return header.height; }
    const Pixel& at(int col, int row) const {
        return pixels[static_cast<std::size_t>(row * width() + col)];
    }
};

// The bytes of a Qt resource such as ":/assets/Modul.bmp"; empty when it is not there.
QByteArray resourceBytes(const QString& path);

// Parses a 24-bit BI_RGB bottom-up BMP; on any other form returns false and says why in error.
bool parseBmp(const QByteArray& bytes, Bmp& out, std::string& error);

} // namespace orbelin::test
