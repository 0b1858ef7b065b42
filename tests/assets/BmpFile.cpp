/*
 * Loads resource bytes and turns a BMP into pixels that tests can compare. parseBmp reads the
 * header fields through le, rejects what it doesn't support, checks that the rows fit in the data,
 * and only then copies pixels, flipping the rows to top first.
 */
#include "BmpFile.h"

#include <QFile>

namespace orbelin::test {

namespace {

// Little-endian read from the highest byte down: 36 00 00 00 in hex gives 54. The caller keeps at
// + size within b.
std::uint32_t le(const QByteArray& b, int at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    }
    return v;
}

} // namespace

void PrintTo(const Pixel& p, std::ostream* os) {
    *os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

QByteArray resourceBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool parseBmp(const QByteArray& bytes, Bmp& out, std::string& error) {
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        error = "no BMP file header";
        return false;
    }
    // Filled before the checks, so a rejected file still leaves its values here.
    BmpHeader& h = out.header;
    h.fileSize = le(bytes, 2, 4);
    h.pixelOffset = le(bytes, 10, 4);
    h.infoSize = le(bytes, 14, 4);
    h.width = static_cast<std::int32_t>(le(bytes, 18, 4));
    h.height = static_cast<std::int32_t>(le(bytes, 22, 4));
    h.planes = static_cast<std::uint16_t>(le(bytes, 26, 2));
    h.bitsPerPixel = static_cast<std::uint16_t>(le(bytes, 28, 2));
    h.compression = le(bytes, 30, 4);
    h.imageSize = le(bytes, 34, 4);
    h.coloursUsed = le(bytes, 46, 4);
    if (h.infoSize != 40 || h.planes != 1 || h.bitsPerPixel != 24 || h.compression != 0 ||
        h.coloursUsed != 0) {
        error = "not a 24-bit uncompressed BMP without palette";
        return false;
    }
    // The upper limit also keeps the int arithmetic below from overflowing.
    if (h.width <= 0 || h.height <= 0 || h.width > 4096 || h.height > 4096) {
        error = "not a bottom-up picture of a sensible size";
        return false;
    }
    // Rows are padded to a multiple of 4 bytes: width 40 gives 120, width 41 gives 124 rather than
    // 123.
    const int stride = (h.width * 3 + 3) / 4 * 4;
    const qsizetype needed = qsizetype(h.pixelOffset) + qsizetype(stride) * h.height;
    if (h.pixelOffset < 54 || needed > bytes.size()) {
        error = "pixel rows run past the end of the file";
        return false;
    }
    out.pixels.assign(static_cast<std::size_t>(h.width * h.height), Pixel{});
    for (int row = 0; row < h.height; ++row) {
        const int fileRow = h.height - 1 - row;
        for (int col = 0; col < h.width; ++col) {
            const int at = static_cast<int>(h.pixelOffset) + fileRow * stride + col * 3;
            // The file stores blue, green, red. The casts keep 255 from becoming -1 where char is
            // signed.
            out.pixels[static_cast<std::size_t>(row * h.width + col)] = {
                static_cast<std::uint8_t>(bytes[at + 2]), static_cast<std::uint8_t>(bytes[at + 1]),
                static_cast<std::uint8_t>(bytes[at])};
        }
    }
    return true;
}

} // namespace orbelin::test
