// The program's icon files as a desktop reads them: PNGs of each hicolor size that decode, with
// transparent corners around an opaque tile.

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(IconFiles, EachSizeDecodesAsATileWithTransparentCorners) {
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QString path =
            QStringLiteral(ORBELIN_ASSETS_DIR "/icons/%1x%1/io.github.orbelin.Orbelin.png")
                .arg(size);
        QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
        icon = icon.convertToFormat(QImage::Format_ARGB32);
        const int last = size - 1;
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            EXPECT_EQ(qAlpha(icon.pixel(corner)), 0);
        // The middle of each edge and the centre are on the tile.
        for (const QPoint inside :
             {QPoint(size / 2, 0), QPoint(0, size / 2), QPoint(size / 2, size / 2)})
            EXPECT_EQ(qAlpha(icon.pixel(inside)), 255);
    }
}

} // namespace
