// Properties of the seven lander pictures that the lander view relies on: their form and sizes,
// one body identical in all seven, white around it, and flames only where flames belong.

#include "BmpFile.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orbelin::test {
namespace {

// A rectangle of pixels with both ends included: {12, 12, 4, 4} is a single pixel, and {14, 25,
// 35, 36} is 12 columns by 2 rows.
struct Area {
    int col0, col1, row0, row1; // inclusive
    bool contains(int col, int row) const {
        return col >= col0 && col <= col1 && row >= row0 && row <= row1;
    }
};

// Every pixel a flame may change. The main flame hangs under the engine housing and tints the
// housing's two bottom rows; the side puffs stand against the outer walls of the pods.
constexpr Area MainFlame{13, 26, 37, 49};
// These rows belong to the body, directly above MainFlame, so the body comparison has to exempt
// them separately.
constexpr Area HousingTint{14, 25, 35, 36};
// The two puff areas are not mirror images: mirrored in 40 columns, 33 to 38 would become 1 to 6,
// while the left area spans 2 to 8.
constexpr Area RightPuff{33, 38, 11, 17};
constexpr Area LeftPuff{2, 8, 11, 17};

// What the tests expect of one picture. The name is the resource's file name without ".bmp", and
// the flags tell which flame areas may differ from the plain body.
struct PictureKind {
    const char* name;
    int height;
    bool mainFlame, rightPuff, leftPuff;
};

// Drives the loops of the tests. The pictures with a main flame are the ones 50 rows high; the ten
// extra rows are at the bottom, so body coordinates are the same in all of them. ModulDoleva
// carries the right puff and ModulDoprava the left one.
constexpr PictureKind Pictures[] = {
    {"Modul", 40, false, false, false},      {"ModulNahoru", 50, true, false, false},
    {"ModulDoleva", 40, false, true, false}, {"ModulDoprava", 40, false, false, true},
    {"ModulNL", 50, true, true, false},      {"ModulNP", 50, true, false, true},
    {"ModulWTF", 50, true, true, true},
};

constexpr Pixel White{255, 255, 255};
constexpr Pixel Black{0, 0, 0};
// Compared exactly, so the red part must be 246, not 255.
constexpr Pixel Yellow{246, 255, 0};
constexpr Pixel Red{255, 0, 0};

QString resourcePath(const char* name) {
    return QStringLiteral(":/assets/%1.bmp").arg(name);
}

// Parses each picture once and keeps it for later calls. Tests hold several of these references at
// a time, which works because inserting into a std::map doesn't move its existing elements. A
// picture that fails to parse is reported on the first call only, and what was read of it stays in
// the map.
const Bmp& picture(const char* name) {
    static std::map<std::string, Bmp> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        Bmp bmp;
        std::string error;
        if (!parseBmp(resourceBytes(resourcePath(name)), bmp, error)) {
            ADD_FAILURE() << name << ": " << error;
        }
        it = loaded.emplace(name, std::move(bmp)).first;
    }
    return it->second;
}

std::string where(const char* name, int col, int row) {
    return std::string(name) + " column " + std::to_string(col) + " row " + std::to_string(row);
}

// Also true for pure black and pure white.
bool isGrey(const Pixel& p) {
    return p.r == p.g && p.g == p.b;
}

TEST(LanderPictures, AreUncompressed24BitBottomUpFilesOfTheirSize) {
    for (const PictureKind& kind : Pictures) {
        SCOPED_TRACE(kind.name);
        const QByteArray bytes = resourceBytes(resourcePath(kind.name));
        // ASSERT leaves the whole test, so a missing resource also skips the pictures after it;
        // the EXPECT checks below carry on.
        ASSERT_FALSE(bytes.isEmpty()) << "resource missing";

        // Compares the resource with the file in the assets directory, so a resource built from
        // older bytes is noticed.
        QFile source(QStringLiteral(ORBELIN_ASSETS_DIR "/%1.bmp").arg(kind.name));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_EQ(bytes, source.readAll()) << "the built-in picture is not the committed file";

        Bmp bmp;
        std::string error;
        ASSERT_TRUE(parseBmp(bytes, bmp, error)) << error;
        const BmpHeader& h = bmp.header;
        EXPECT_EQ(h.width, 40);
        EXPECT_EQ(h.height, kind.height); // positive: rows stored bottom-up
        EXPECT_EQ(h.bitsPerPixel, 24);
        EXPECT_EQ(h.compression, 0u); // BI_RGB
        EXPECT_EQ(h.coloursUsed, 0u);
        EXPECT_EQ(h.pixelOffset, 54u); // the two headers and no palette in between
        // 40 pixels of 3 bytes make 120, already a multiple of 4, so rows have no padding. A
        // height of 40 gives 4800 bytes and a file of 4854; a height of 50 gives 6000 and 6054.
        EXPECT_EQ(h.imageSize, 120u * static_cast<unsigned>(kind.height));
        EXPECT_EQ(h.fileSize, 54u + h.imageSize);
        EXPECT_EQ(static_cast<unsigned>(bytes.size()), h.fileSize);
    }
}

// Holds parseBmp against Qt's own decoder. The other tests take their pixels from parseBmp, so a
// swapped colour channel or flipped row order would show here.
TEST(LanderPictures, QtReadsTheSamePixels) {
    for (const PictureKind& kind : Pictures) {
        SCOPED_TRACE(kind.name);
        const QImage image(resourcePath(kind.name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 40);
        EXPECT_EQ(image.height(), kind.height);
        EXPECT_FALSE(image.hasAlphaChannel());
        const Bmp& bmp = picture(kind.name);
        // Checked before the pixel loop because at() does no bounds check of its own.
        ASSERT_EQ(bmp.height(), kind.height);
        for (int row = 0; row < kind.height; ++row) {
            for (int col = 0; col < 40; ++col) {
                const QRgb q = image.pixel(col, row);
                // The extra parentheses keep the macro from splitting its arguments at the commas
                // inside the braces.
                ASSERT_EQ((Pixel{qRed(q), qGreen(q), qBlue(q)}), bmp.at(col, row))
                    << where(kind.name, col, row);
            }
        }
    }
}

// Compares the top 40 rows with the plain picture. Rows 40 to 49 of the tall pictures have no
// counterpart there and are left to the main flame test.
TEST(LanderPictures, BodyIsIdenticalInAllSevenOutsideTheFlames) {
    const Bmp& body = picture("Modul");
    ASSERT_EQ(body.height(), 40);
    for (const PictureKind& kind : Pictures) {
        const Bmp& bmp = picture(kind.name);
        ASSERT_EQ(bmp.height(), kind.height) << kind.name;
        int changed = 0;
        for (int row = 0; row < 40; ++row) {
            for (int col = 0; col < 40; ++col) {
                // Only flames this picture has open their areas. In ModulNL, column 35 row 14 lies
                // in the right puff and may differ, but column 5 row 14 must match the body, since
                // the left puff is off.
                const bool mayDiffer = (kind.mainFlame && (MainFlame.contains(col, row) ||
                                                           HousingTint.contains(col, row))) ||
                                       (kind.rightPuff && RightPuff.contains(col, row)) ||
                                       (kind.leftPuff && LeftPuff.contains(col, row));
                if (!mayDiffer) {
                    EXPECT_EQ(bmp.at(col, row), body.at(col, row)) << where(kind.name, col, row);
                } else if (!(bmp.at(col, row) == body.at(col, row))) {
                    ++changed;
                }
            }
        }
        const bool hasFlame = kind.mainFlame || kind.rightPuff || kind.leftPuff;
        // Works both ways: a flame picture that is just a copy of the body fails, and so does a
        // flameless one that differs. One changed pixel is enough here; the tests below look at
        // each flame's colours.
        EXPECT_EQ(changed > 0, hasFlame) << kind.name;
    }
}

TEST(LanderPictures, BodyIsGreyLineArtStandingOnTheBottomEdge) {
    const Bmp& body = picture("Modul");
    ASSERT_EQ(body.height(), 40);
    int softEdges = 0;
    for (int row = 0; row < 40; ++row) {
        for (int col = 0; col < 40; ++col) {
            const Pixel& p = body.at(col, row);
            EXPECT_TRUE(isGrey(p)) << where("Modul", col, row);
            // Counts pixels strictly between black and white. Red alone decides, as the line above
            // expects all three channels to be equal.
            softEdges += (p.r > 0 && p.r < 255) ? 1 : 0;
        }
    }
    EXPECT_GT(softEdges, 20) << "line edges are not softened";

    // Parts that must be drawn in black: feet in both bottom corners, nozzle bar, centre line,
    // cabin top, the lower stage's beams, the dish's dark spot.
    const Area black[] = {{0, 5, 39, 39}, {34, 39, 39, 39}, {16, 23, 39, 39}, {19, 20, 21, 39},
                          {15, 24, 2, 2}, {5, 34, 24, 25},  {3, 36, 32, 32},  {12, 12, 4, 4}};
    // White: beside the pods and antennas, inside the cabin, two bays, between feet and nozzle.
    const Area white[] = {{0, 5, 0, 22},    {34, 39, 0, 22}, {17, 23, 3, 20},  {12, 18, 26, 31},
                          {21, 27, 26, 31}, {7, 15, 37, 39}, {24, 32, 37, 39}, {0, 7, 0, 1}};
    // These areas are samples of the drawing, not a full map. A pixel outside both lists only has
    // to be grey.
    for (const Area& a : black) {
        for (int row = a.row0; row <= a.row1; ++row) {
            for (int col = a.col0; col <= a.col1; ++col) {
                EXPECT_EQ(body.at(col, row), Black) << where("Modul", col, row);
            }
        }
    }
    for (const Area& a : white) {
        for (int row = a.row0; row <= a.row1; ++row) {
            for (int col = a.col0; col <= a.col1; ++col) {
                EXPECT_EQ(body.at(col, row), White) << where("Modul", col, row);
            }
        }
    }
}

// Compares rows 35 to 49, from the housing tint to the last row, over the full width. ModulNahoru
// is the reference because the main flame is its only one.
TEST(LanderPictures, MainFlameIsTheSameUnderTheHousingOfTheTallFour) {
    const Bmp& body = picture("Modul");
    const Bmp& first = picture("ModulNahoru");
    ASSERT_EQ(first.height(), 50);
    for (const PictureKind& kind : Pictures) {
        if (!kind.mainFlame) {
            continue;
        }
        const Bmp& bmp = picture(kind.name);
        ASSERT_EQ(bmp.height(), 50) << kind.name;
        for (int row = 35; row < 50; ++row) {
            for (int col = 0; col < 40; ++col) {
                EXPECT_EQ(bmp.at(col, row), first.at(col, row)) << where(kind.name, col, row);
                // Whiteness is required only from row 40 on: above that, the body's own lines,
                // such as the feet on row 39, lie outside the flame too.
                if (row >= 40 && !MainFlame.contains(col, row)) {
                    EXPECT_EQ(bmp.at(col, row), White) << where(kind.name, col, row);
                }
            }
        }
    }
    // The tint darkens the housing's black bottom towards red and keeps it dark.
    for (int row = HousingTint.row0; row <= HousingTint.row1; ++row) {
        for (int col = HousingTint.col0; col <= HousingTint.col1; ++col) {
            const Pixel& p = first.at(col, row);
            // Pixels the tint left alone are skipped. A changed one such as (96, 0, 0) would pass,
            // while (200, 0, 0) would be too bright.
            if (!(p == body.at(col, row))) {
                EXPECT_TRUE(p.r > p.g && p.g == p.b && p.r <= 160)
                    << where("ModulNahoru", col, row);
            }
        }
    }
    // Yellow core, red outside, orange-red row 45, red tip on row 48, pink fringe on row 49;
    // the nozzle stays black across the flame.
    const std::pair<Pixel, Area> expected[] = {
        {Yellow, {16, 18, 37, 38}}, {Yellow, {21, 22, 37, 38}}, {Yellow, {16, 22, 40, 41}},
        {Yellow, {18, 21, 44, 44}}, {Red, {14, 14, 37, 46}},    {Red, {24, 24, 37, 46}},
        {Red, {14, 24, 46, 46}},    {Red, {15, 23, 48, 48}},    {Black, {19, 20, 37, 39}},
        {Black, {16, 23, 39, 39}},
    };
    // Looking at the first picture is enough, because the loop above already compares the others
    // with it pixel by pixel.
    for (const auto& [colour, a] : expected) {
        for (int row = a.row0; row <= a.row1; ++row) {
            for (int col = a.col0; col <= a.col1; ++col) {
                EXPECT_EQ(first.at(col, row), colour) << where("ModulNahoru", col, row);
            }
        }
    }
    // Row 45 blends, so it gets a range instead of an exact colour: (255, 120, 0) would pass. Its
    // end columns, 14 and 24, are covered by the red areas above.
    for (int col = 15; col <= 23; ++col) {
        const Pixel& p = first.at(col, 45);
        EXPECT_TRUE(p.r == 255 && p.g < 160 && p.b == 0) << where("ModulNahoru", col, 45);
    }
    int fringe = 0;
    for (int col = 0; col < 40; ++col) {
        const Pixel& p = first.at(col, 49);
        // White is background here. A fringe pixel must be pale, so (255, 200, 200) would pass and
        // pure red would not.
        if (!(p == White)) {
            ++fringe;
            EXPECT_TRUE(p.r == 255 && p.g >= 150 && p.g == p.b) << where("ModulNahoru", col, 49);
        }
    }
    // Without this, a row 49 that is entirely white would pass the loop unnoticed.
    EXPECT_GT(fringe, 0);
}

TEST(LanderPictures, SidePuffsAreTheSameWhereverTheyAppear) {
    // One side's puff: has selects the matching flag of PictureKind, reference names the picture
    // where this puff is the only flame, and wallCol and coreCol are neighbouring columns on
    // either side of the pod's edge.
    struct Puff {
        Area area;
        bool PictureKind::*has;
        const char* reference;
        int wallCol, coreCol;
    };
    const Puff puffs[] = {{RightPuff, &PictureKind::rightPuff, "ModulDoleva", 32, 33},
                          {LeftPuff, &PictureKind::leftPuff, "ModulDoprava", 7, 6}};
    for (const Puff& puff : puffs) {
        const Bmp& ref = picture(puff.reference);
        const Area& a = puff.area;
        // A yellow core right against the pod's outer wall, which stays dark.
        const Pixel& core = ref.at(puff.coreCol, 14);
        // Limits rather than the exact Yellow, which would pass as well with its (246, 255, 0).
        EXPECT_TRUE(core.r >= 200 && core.g >= 200 && core.b <= 60)
            << where(puff.reference, puff.coreCol, 14);
        // The left wall, column 7, lies inside LeftPuff, so the body comparison doesn't protect it
        // in pictures with that puff. The right wall, column 32, is outside RightPuff and is
        // covered there too.
        for (int row = 12; row <= 16; ++row) {
            const Pixel& wall = ref.at(puff.wallCol, row);
            EXPECT_TRUE(wall.r < 80 && wall.g < 80 && wall.b < 80)
                << where(puff.reference, puff.wallCol, row);
        }
        for (const PictureKind& kind : Pictures) {
            // Reads the flag through the member pointer. The right puff is compared in
            // ModulDoleva, ModulNL and ModulWTF, the left one in ModulDoprava, ModulNP and
            // ModulWTF; the reference is also compared with itself, which does no harm.
            if (!(kind.*puff.has)) {
                continue;
            }
            const Bmp& bmp = picture(kind.name);
            for (int row = a.row0; row <= a.row1; ++row) {
                for (int col = a.col0; col <= a.col1; ++col) {
                    EXPECT_EQ(bmp.at(col, row), ref.at(col, row)) << where(kind.name, col, row);
                }
            }
        }
    }
}

} // namespace
} // namespace orbelin::test
