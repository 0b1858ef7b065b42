// Draws the seven lander pictures and writes them as 24-bit uncompressed BMP files, and the
// program's icon (the lander firing its main engine on a night-blue tile) as PNG files and as
// the Windows programs' icon file.
// Usage: orbelin-draw-lander <folder>          writes Modul.bmp ... ModulWTF.bmp there,
//                                              icons/<N>x<N>/io.github.orbelin.Orbelin.png and
//                                              icons/orbelin.ico
//        orbelin-draw-lander --check <folder>  exits 1 when a file there differs from the drawing
//
// The body is line art rasterised with 8 x 8 samples per pixel, so slanted and round strokes get
// grey edges; the flames are hand-placed pixels laid over (side puffs) or under (main flame) it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Side = 40;       // the body's square
constexpr int TallHeight = 50; // pictures with the main flame
constexpr int Samples = 8;     // samples per pixel along each axis

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
};

// Ink coverage of the body, 0 (white) to 1 (black), one value per pixel of the square.
class Ink {
public:
    template <typename Inside> void paint(Inside inside) {
        shapes_.emplace_back(inside);
        for (int y = 0; y < Side * Samples; ++y) {
            for (int x = 0; x < Side * Samples; ++x) {
                const double px = (x + 0.5) / Samples;
                const double py = (y + 0.5) / Samples;
                if (inside(px, py)) {
                    samples_[static_cast<std::size_t>(y * Side * Samples + x)] = true;
                }
            }
        }
    }

    void rect(double x0, double y0, double x1, double y1) {
        paint([=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
    }

    // A stroke of the given width from (x0, y0) to (x1, y1) with flat ends.
    void line(double x0, double y0, double x1, double y1, double width) {
        const double dx = x1 - x0, dy = y1 - y0;
        const double len2 = dx * dx + dy * dy;
        paint([=](double x, double y) {
            const double t = ((x - x0) * dx + (y - y0) * dy) / len2;
            if (t < 0 || t > 1) {
                return false;
            }
            const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
            return ex * ex + ey * ey <= width * width / 4;
        });
    }

    void ring(double cx, double cy, double outer, double inner) {
        paint([=](double x, double y) {
            const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d2 <= outer * outer && d2 >= inner * inner;
        });
    }

    // Whether a point of the square (in pixels, any fraction) is ink.
    bool inside(double x, double y) const {
        for (const auto& shape : shapes_) {
            if (shape(x, y)) {
                return true;
            }
        }
        return false;
    }

    double coverage(int col, int row) const {
        int hits = 0;
        for (int sy = 0; sy < Samples; ++sy) {
            for (int sx = 0; sx < Samples; ++sx) {
                const int x = col * Samples + sx, y = row * Samples + sy;
                hits += samples_[static_cast<std::size_t>(y * Side * Samples + x)] ? 1 : 0;
            }
        }
        return static_cast<double>(hits) / (Samples * Samples);
    }

private:
    std::vector<std::function<bool(double, double)>> shapes_;
    std::vector<bool> samples_ = std::vector<bool>(Side * Side * Samples * Samples, false);
};

Ink drawBody() {
    Ink ink;
    // Dish antenna with its dark centre, on a short stem down to the left pod.
    ink.ring(12.5, 4.5, 4.5, 3.3);
    ink.ring(12.5, 4.5, 1.6, 0.0);
    ink.line(12.0, 8.2, 10.9, 11.2, 1.3);
    // Crossed antenna on a slanting stem down to the right pod.
    ink.line(27.5, 1.5, 33.5, 7.5, 1.05);
    ink.line(33.5, 1.5, 27.5, 7.5, 1.05);
    ink.line(29.2, 5.8, 26.6, 11.2, 1.15);
    // Cabin: a tall outlined rectangle standing on the lower stage.
    ink.rect(15, 2, 25, 3);
    ink.rect(15, 2, 16, 25);
    ink.rect(24, 2, 25, 25);
    // Side pods sharing their inner walls with the cabin; the outer walls a little wider.
    ink.rect(7, 11, 16, 12);
    ink.rect(7, 17, 16, 18);
    ink.rect(6.6, 11, 8, 18);
    ink.rect(24, 11, 33, 12);
    ink.rect(24, 17, 33, 18);
    ink.rect(32, 11, 33.4, 18);
    // Struts from the pods' bottoms to the foot of the cabin, shoulders at the stage's corners.
    ink.line(10.5, 18.0, 15.5, 24.2, 1.15);
    ink.line(29.5, 18.0, 24.5, 24.2, 1.15);
    ink.line(5.6, 24.4, 9.8, 21.2, 1.1);
    ink.line(34.4, 24.4, 30.2, 21.2, 1.1);
    // Centre line from inside the cabin down to the nozzle.
    ink.rect(19, 21, 21, 40);
    // Lower stage: thick top beam, slanting sides, bottom beam, four bays.
    ink.rect(5, 24, 35, 26);
    ink.line(5.5, 25.5, 3.6, 32.5, 1.1);
    ink.line(34.5, 25.5, 36.4, 32.5, 1.1);
    ink.rect(3, 32, 37, 33);
    ink.rect(11, 26, 12, 32);
    ink.rect(28, 26, 29.5, 32);
    ink.rect(10.5, 26, 12, 32);
    // Engine housing under the stage, its bottom edge two rows thick.
    ink.rect(14, 33, 15, 37);
    ink.rect(25, 33, 26, 37);
    ink.rect(14, 35, 26, 37);
    // Legs slanting out to the feet; the feet reach the bottom corners.
    ink.line(3.7, 32.8, 2.2, 38.2, 1.35);
    ink.line(36.3, 32.8, 37.8, 38.2, 1.35);
    ink.rect(1, 38, 5, 39);
    ink.rect(0, 39, 6, 40);
    ink.rect(35, 38, 39, 39);
    ink.rect(34, 39, 40, 40);
    // Nozzle bar.
    ink.rect(16, 39, 24, 40);
    return ink;
}

Rgb flameColour(char c) {
    switch (c) {
    case 'Y':
        return {246, 255, 0}; // core
    case 'y':
        return {252, 226, 0}; // core edge
    case 'o':
        return {255, 176, 0}; // orange next to the core
    case 'O':
        return {255, 120, 0}; // deep orange
    case 'r':
        return {255, 69, 0}; // orange-red
    case 'R':
        return {255, 0, 0}; // red
    case 'p':
        return {255, 150, 150}; // pink edge
    case 'q':
        return {255, 210, 210}; // faint pink
    default:
        return {};
    }
}

// Main flame, rows 37 to 49, columns 13 to 26; '.' leaves the pixel alone.
constexpr int MainFlameTop = 37, MainFlameLeft = 13, MainFlameWidth = 14;
constexpr std::array<const char*, 13> MainFlame = {
    "pRoYYYYYYYoRp.", // 37
    "pRoYYYYYYYoRp.", // 38
    "pRoYYYYYYYoRp.", // 39
    "pRoYYYYYYYoRp.", // 40
    "pRoYYYYYYYoRp.", // 41
    "pROoYYYYYYoRp.", // 42
    "pROoYYYYYoORp.", // 43
    "pRROoYYYYoORp.", // 44
    "pRrrrOOOOrrRp.", // 45
    "pRRRRRRRRRRRp.", // 46
    "qRRRRRRRRRRRq.", // 47
    ".pRRRRRRRRRp..", // 48
    "...qqqqqqq....", // 49
};

// Side puff at the right-hand pod, rows 11 to 17, columns 33 to 37; the left one is its mirror.
constexpr int SideFlameTop = 11, SideFlameLeft = 33;
constexpr std::array<const char*, 7> SideFlame = {
    "q....", // 11
    "oRp..", // 12
    "YOrp.", // 13
    "YyORp", // 14
    "YOrp.", // 15
    "oRp..", // 16
    "q....", // 17
};
// The column touching the pod wall lets a little of the wall's grey edge show through.
constexpr double WallSideAlpha = 0.8;

Rgb mix(Rgb a, Rgb b, double t) {
    auto m = [t](int x, int y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

struct Picture {
    std::string name;
    int height;
    bool mainFlame, rightPuff, leftPuff;
    std::vector<Rgb> pixels; // top row first
};

Picture render(const Ink& ink, std::string name, bool mainFlame, bool rightPuff, bool leftPuff) {
    Picture p{std::move(name), mainFlame ? TallHeight : Side, mainFlame, rightPuff, leftPuff, {}};
    p.pixels.assign(static_cast<std::size_t>(Side * p.height), Rgb{});
    auto at = [&p](int col, int row) -> Rgb& {
        return p.pixels[static_cast<std::size_t>(row * Side + col)];
    };
    auto cover = [&ink](int col, int row) { return row < Side ? ink.coverage(col, row) : 0.0; };
    const Rgb black{0, 0, 0};

    for (int row = 0; row < p.height; ++row) {
        for (int col = 0; col < Side; ++col) {
            Rgb base{};
            const int flameCol = col - MainFlameLeft;
            if (mainFlame && row >= MainFlameTop && flameCol >= 0 && flameCol < MainFlameWidth) {
                base = flameColour(MainFlame[static_cast<std::size_t>(row - MainFlameTop)]
                                            [static_cast<std::size_t>(flameCol)]);
            }
            // The body's ink lies over the main flame: the nozzle stays drawn across it.
            at(col, row) = mix(base, black, cover(col, row));
        }
    }
    if (mainFlame) {
        // The glow of the flame tints the housing's two bottom rows dark red; the centre line
        // stays black.
        for (int row = 35; row <= 36; ++row) {
            for (int col = 14; col <= 25; ++col) {
                if (col == 19 || col == 20) {
                    continue;
                }
                const double c = cover(col, row);
                const int red = row == 36 ? 120 : 80;
                at(col, row) = mix(at(col, row), Rgb{static_cast<std::uint8_t>(red), 0, 0}, c);
            }
        }
    }
    auto puff = [&](bool mirrored) {
        for (int r = 0; r < static_cast<int>(SideFlame.size()); ++r) {
            for (int c = 0; c < 5; ++c) {
                const char ch = SideFlame[static_cast<std::size_t>(r)][c];
                if (ch == '.') {
                    continue;
                }
                const int col = mirrored ? Side - 1 - (SideFlameLeft + c) : SideFlameLeft + c;
                const double alpha = c == 0 ? WallSideAlpha : 1.0;
                Rgb& px = at(col, SideFlameTop + r);
                px = mix(px, flameColour(ch), alpha);
            }
        }
    };
    if (rightPuff) {
        puff(false);
    }
    if (leftPuff) {
        puff(true);
    }
    return p;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// BITMAPFILEHEADER + BITMAPINFOHEADER, then bottom-up rows of B, G, R padded to 4 bytes.
std::vector<std::uint8_t> encodeBmp(const Picture& p) {
    const std::uint32_t stride = (Side * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(p.height);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + imageSize); // file size
    put32(out, 0);              // reserved
    put32(out, 54);             // offset of the pixels
    put32(out, 40);             // info header size
    put32(out, Side);
    put32(out, static_cast<std::uint32_t>(p.height)); // positive: bottom-up
    put16(out, 1);                                    // planes
    put16(out, 24);                                   // bits per pixel
    put32(out, 0);                                    // BI_RGB
    put32(out, imageSize);
    put32(out, 3780); // 96 dpi
    put32(out, 3780);
    put32(out, 0); // colours used: no palette
    put32(out, 0); // important colours
    for (int row = p.height - 1; row >= 0; --row) {
        for (int col = 0; col < Side; ++col) {
            const Rgb& px = p.pixels[static_cast<std::size_t>(row * Side + col)];
            out.push_back(px.b);
            out.push_back(px.g);
            out.push_back(px.r);
        }
        for (std::uint32_t pad = Side * 3; pad < stride; ++pad) {
            out.push_back(0);
        }
    }
    return out;
}

// ---- The icon -------------------------------------------------------------------------------

constexpr const char* IconName = "io.github.orbelin.Orbelin.png";
constexpr std::array<int, 6> IconSizes = {16, 32, 48, 64, 128, 256};
constexpr int IconSamples = 4; // samples per icon pixel along each axis

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The lander with its main flame, in light grey on a night-blue tile with round corners, size
// by size pixels, top row first.
std::vector<Rgba> drawIcon(const Ink& ink, int size) {
    const double n = size;
    const double radius = n * 0.2;
    const double scale = n * 0.8 / TallHeight; // the 40 x 50 picture in 80 % of the tile's height
    const double left = (n - Side * scale) / 2, top = (n - TallHeight * scale) / 2;
    const Rgb tile{22, 36, 71}, body{236, 236, 236};

    auto inTile = [&](double x, double y) {
        const double cx = std::clamp(x, radius, n - radius), cy = std::clamp(y, radius, n - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
    auto colourAt = [&](double x, double y) {
        const double u = (x - left) / scale, v = (y - top) / scale;
        if (u < 0 || u >= Side || v < 0 || v >= TallHeight) {
            return tile;
        }
        if (v < Side && ink.inside(u, v)) {
            return body;
        }
        const int row = static_cast<int>(v) - MainFlameTop,
                  col = static_cast<int>(u) - MainFlameLeft;
        if (row >= 0 && col >= 0 && col < MainFlameWidth) {
            const char c = MainFlame[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            if (c != '.') {
                return flameColour(c);
            }
        }
        return tile;
    };

    std::vector<Rgba> pixels(static_cast<std::size_t>(size * size));
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int hits = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < IconSamples; ++sy) {
                for (int sx = 0; sx < IconSamples; ++sx) {
                    const double x = px + (sx + 0.5) / IconSamples;
                    const double y = py + (sy + 0.5) / IconSamples;
                    if (!inTile(x, y)) {
                        continue;
                    }
                    const Rgb c = colourAt(x, y);
                    ++hits;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            Rgba& out = pixels[static_cast<std::size_t>(py * size + px)];
            if (hits > 0) {
                auto avg = [hits](int sum) {
                    return static_cast<std::uint8_t>((sum + hits / 2) / hits);
                };
                out = {avg(r), avg(g), avg(b),
                       static_cast<std::uint8_t>((hits * 255 + IconSamples * IconSamples / 2) /
                                                 (IconSamples * IconSamples))};
            }
        }
    }
    return pixels;
}

// ---- PNG: 8-bit RGBA, one IDAT of zlib data -------------------------------------------------

// Deflate with the fixed Huffman codes; repeats are found at one pixel and one row back, which
// covers the icon's flat areas.
class Deflater {
public:
    std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& data, std::size_t row) {
        bits(1, 1); // the last block
        bits(1, 2); // fixed Huffman codes
        std::size_t i = 0;
        while (i < data.size()) {
            std::size_t bestLen = 0, bestDist = 0;
            for (const std::size_t dist : {std::size_t{4}, row}) {
                if (dist > i) {
                    continue;
                }
                std::size_t len = 0;
                while (len < 258 && i + len < data.size() &&
                       data[i + len] == data[i + len - dist]) {
                    ++len;
                }
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = dist;
                }
            }
            if (bestLen >= 3) {
                match(static_cast<int>(bestLen), static_cast<int>(bestDist));
                i += bestLen;
            } else {
                literal(data[i]);
                ++i;
            }
        }
        literal(256); // end of block
        if (used_ > 0) {
            out_.push_back(static_cast<std::uint8_t>(acc_));
        }
        return out_;
    }

private:
    // value's n low bits, first bit first.
    void bits(unsigned value, int n) {
        for (int k = 0; k < n; ++k) {
            acc_ |= ((value >> k) & 1u) << used_;
            if (++used_ == 8) {
                out_.push_back(static_cast<std::uint8_t>(acc_));
                acc_ = 0;
                used_ = 0;
            }
        }
    }
    // A Huffman code: its most significant bit first.
    void code(unsigned c, int len) {
        for (int k = len - 1; k >= 0; --k) {
            bits((c >> k) & 1u, 1);
        }
    }
    void literal(unsigned v) {
        if (v < 144) {
            code(0x30 + v, 8);
        } else if (v < 256) {
            code(0x190 + v - 144, 9);
        } else if (v < 280) {
            code(v - 256, 7);
        } else {
            code(0xc0 + v - 280, 8);
        }
    }
    void match(int len, int dist) {
        static constexpr std::array<int, 29> lenBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr std::array<int, 29> lenExtra = {
            0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr std::array<int, 30> distBase = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr std::array<int, 30> distExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                          4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                          9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        std::size_t l = lenBase.size() - 1;
        while (lenBase[l] > len) {
            --l;
        }
        literal(static_cast<unsigned>(257 + l));
        bits(static_cast<unsigned>(len - lenBase[l]), lenExtra[l]);
        std::size_t d = distBase.size() - 1;
        while (distBase[d] > dist) {
            --d;
        }
        code(static_cast<unsigned>(d), 5);
        bits(static_cast<unsigned>(dist - distBase[d]), distExtra[d]);
    }

    std::vector<std::uint8_t> out_;
    unsigned acc_ = 0;
    int used_ = 0;
};

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
    }
    return c ^ 0xffffffffu;
}

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xff));
    }
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBig32(out, crc32(out.data() + start, out.size() - start));
}

std::vector<std::uint8_t> encodePng(const std::vector<Rgba>& pixels, int size) {
    // Each row: filter type 0, then R, G, B, A per pixel.
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        for (int x = 0; x < size; ++x) {
            const Rgba& p = pixels[static_cast<std::size_t>(y * size + x)];
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    const std::vector<std::uint8_t> deflated =
        Deflater().compress(raw, static_cast<std::size_t>(size) * 4 + 1);
    zlib.insert(zlib.end(), deflated.begin(), deflated.end());
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(zlib, (b << 16) | a);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    putBig32(header, static_cast<std::uint32_t>(size));
    putBig32(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(),
                  {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter set, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", zlib);
    chunk(out, "IEND", {});
    return out;
}

// ---- ICO: the Windows icon file -------------------------------------------------------------

constexpr const char* WindowsIconName = "icons/orbelin.ico";
// The sizes Windows asks for: small and large icons at 100 % to 150 %, and Explorer's largest.
constexpr std::array<int, 4> WindowsIconSizes = {16, 32, 48, 256};

void putLittle(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) {
        out.push_back(static_cast<std::uint8_t>((v >> (8 * k)) & 0xff));
    }
}

// One icon image as Windows has kept them since XP: a BITMAPINFOHEADER of twice the height,
// the 32-bit BGRA rows bottom up, then the 1-bit mask (1 where the pixel is transparent).
std::vector<std::uint8_t> encodeIconDib(const std::vector<Rgba>& pixels, int size) {
    std::vector<std::uint8_t> out;
    const std::uint32_t maskStride = static_cast<std::uint32_t>((size + 31) / 32 * 4);
    const std::uint32_t n = static_cast<std::uint32_t>(size);
    putLittle(out, 40, 4);    // biSize
    putLittle(out, n, 4);     // biWidth
    putLittle(out, 2 * n, 4); // biHeight: the colours and the mask
    putLittle(out, 1, 2);     // biPlanes
    putLittle(out, 32, 2);    // biBitCount
    putLittle(out, 0, 4);     // BI_RGB
    putLittle(out, n * n * 4 + maskStride * n, 4);
    for (int k = 0; k < 4; ++k) {
        putLittle(out, 0, 4); // resolution and palette: none
    }
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const Rgba& p = pixels[static_cast<std::size_t>(y * size + x)];
            out.insert(out.end(), {p.b, p.g, p.r, p.a});
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        for (int x = 0; x < size; ++x) {
            if (pixels[static_cast<std::size_t>(y * size + x)].a == 0) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The icon directory and its images: bitmaps up to 48 px, the 256 px image as PNG (as Windows
// Vista and later store it).
std::vector<std::uint8_t> encodeIco(const Ink& ink) {
    std::vector<std::vector<std::uint8_t>> images;
    for (const int size : WindowsIconSizes) {
        const std::vector<Rgba> pixels = drawIcon(ink, size);
        images.push_back(size >= 256 ? encodePng(pixels, size) : encodeIconDib(pixels, size));
    }
    std::vector<std::uint8_t> out;
    putLittle(out, 0, 2); // reserved
    putLittle(out, 1, 2); // an icon
    putLittle(out, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = WindowsIconSizes[i];
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size)); // 0 stands for 256
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        out.push_back(0); // no palette
        out.push_back(0);
        putLittle(out, 1, 2);  // planes
        putLittle(out, 32, 2); // bits per pixel
        putLittle(out, static_cast<std::uint32_t>(images[i].size()), 4);
        putLittle(out, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::vector<std::uint8_t>& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

std::vector<Picture> drawAll() {
    const Ink ink = drawBody();
    // name, main flame, puff at the right-hand pod, puff at the left-hand pod
    return {
        render(ink, "Modul", false, false, false),
        render(ink, "ModulNahoru", true, false, false),
        render(ink, "ModulDoleva", false, true, false),
        render(ink, "ModulDoprava", false, false, true),
        render(ink, "ModulNL", true, true, false),
        render(ink, "ModulNP", true, false, true),
        render(ink, "ModulWTF", true, true, true),
    };
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::cerr << "usage: " << argv[0] << " [--check] <folder>\n";
        return 2;
    }
    const std::string folder = argv[argc - 1];
    // Every file with its path under the folder.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const Picture& p : drawAll()) {
        files.emplace_back(p.name + ".bmp", encodeBmp(p));
    }
    const Ink ink = drawBody();
    for (const int size : IconSizes) {
        const std::string dir = "icons/" + std::to_string(size) + "x" + std::to_string(size);
        files.emplace_back(dir + "/" + IconName, encodePng(drawIcon(ink, size), size));
    }
    files.emplace_back(WindowsIconName, encodeIco(ink));

    int differing = 0;
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        if (check) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<std::uint8_t> stored{std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>()};
            if (stored != bytes) {
                std::cerr << path.string() << " differs from the drawing\n";
                ++differing;
            }
            continue;
        }
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "cannot write " << path.string() << "\n";
            return 1;
        }
    }
    return differing == 0 ? 0 : 1;
}
