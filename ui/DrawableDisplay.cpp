#include "ui/DrawableDisplay.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace orbelin::ui {

QString UndrawableDisplay() {
    // Only X picks a visual whose pixels Qt may not know; other platforms give Qt its images.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    // A window that is never shown, and its image as every window of ours gets one.
    QWindow probe;
    probe.setSurfaceType(QSurface::RasterSurface);
    probe.create();
    QBackingStore store(&probe);
    store.resize(QSize(1, 1));
    // Under a scale factor (QT_SCALE_FACTOR, or a display at 192 dpi) the store hands out its
    // scaled image only between beginPaint and endPaint, as it does when a window paints.
    // Unscaled, the image is there without (and an 8-bit one warns when painting begins).
    const bool scaled = probe.devicePixelRatio() != 1.0;
    if (scaled)
        store.beginPaint(QRegion(0, 0, 1, 1));
    const QPaintDevice* image = store.paintDevice();
    const bool drawable = image && image->paintEngine();
    if (scaled)
        store.endPaint();
    if (drawable)
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return QStringLiteral("the display has no visual Qt can draw on (its screen is %1 bits deep; "
                          "Qt draws at 16, 24 or 30 bits)")
        .arg(screen ? screen->depth() : 0);
}

} // namespace orbelin::ui
