/*
 * Draws the play area in a child window of its own, in the layout's 96-DPI pixels, which a world
 * transform enlarges to the monitor's DPI. A change of the state or the DPI only invalidates the
 * window; WM_PAINT then passes the object to PaintPlayArea twice, as the state to show and as the
 * surface to draw on. The drawing methods work on dc_, which is set just for that call, so they
 * must not be used outside it.
 */
#include "win32/PlayArea.h"

#include "game/FormLayout.h"
#include "win32/Dpi.h"
#include "win32/Utf8Utf16.h"
#include "win32/WindowClass.h"

namespace orbelin::win32 {

namespace {

const wchar_t kClassName[] = L"OrbelinPlayArea";

COLORREF Colour(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

// An opaque ExtTextOutW without text fills the rectangle with the background colour, so no brush
// has to be made and deleted. The DC keeps that background colour afterwards.
void Fill(HDC dc, int left, int top, int width, int height, COLORREF colour) {
    SetBkColor(dc, colour);
    const RECT r{left, top, left + width, top + height};
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// The DC draws in the layout's 96-DPI pixels, scaled to the DPI.
void Zoom(HDC dc, int dpi) {
    // SetWorldTransform works only in the advanced graphics mode, so this comes first. At 144 DPI
    // the scale is 1.5, and a length of 100 covers 150 pixels.
    SetGraphicsMode(dc, GM_ADVANCED);
    const FLOAT scale = static_cast<FLOAT>(dpi) / kLayoutDpi;
    const XFORM zoom{scale, 0, 0, scale, 0, 0};
    SetWorldTransform(dc, &zoom);
    SetStretchBltMode(dc, COLORONCOLOR); // pictures enlarged pixel for pixel
}

} // namespace

PlayArea::PlayArea(HINSTANCE instance, HWND parent, const Fonts& fonts)
    : PlayAreaState([this] { changed(); }), fonts_(fonts) {
    // A static local, so the class is registered once per process however many play areas are
    // made.
    static const bool registered = RegisterChildClass(instance, kClassName, Proc);
    (void)registered;
    // The bitmaps stand in the order of kPictures, and picture() indexes them by the Picture
    // value, so the two orders must agree.
    for (std::size_t i = 0; i < bitmaps_.size(); ++i)
        bitmaps_[i] = LoadBitmapW(instance, Widen(layout::kPictures[i].name).c_str());
    pictureDc_ = CreateCompatibleDC(nullptr);
    const layout::Place& p = layout::Panel2;
    // Created at the layout's unscaled place. scaleTo() changes only the drawing and does not move
    // or resize the window.
    hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, p.left,
                            p.top, p.width, p.height, parent, nullptr, instance, this);
}

// The window is not destroyed here. Clearing its user data leaves no pointer to this object there
// for messages that still arrive.
PlayArea::~PlayArea() {
    if (hwnd_)
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DeleteDC(pictureDc_);
    for (HBITMAP bitmap : bitmaps_)
        DeleteObject(bitmap);
}

LRESULT CALLBACK PlayArea::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowOwner<PlayArea>(hwnd, msg, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1; // WM_PAINT covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        if (self && client.right > 0 && client.bottom > 0) {
            // Drawn off screen, then copied in one piece: the moving pictures do not flicker.
            HDC buffer = CreateCompatibleDC(dc);
            // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one
            // compatible with it would have no colours.
            HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
            HGDIOBJ old = SelectObject(buffer, bitmap);
            Zoom(buffer, self->dpi_);
            self->dc_ = buffer;
            // The size goes back to layout pixels rounded up, so the last partly covered column
            // and row are painted too: 101 pixels at 120 DPI are 80.8, passed as 81.
            PaintPlayArea(*self, *self, Unscaled(client.right, self->dpi_),
                          Unscaled(client.bottom, self->dpi_));
            self->dc_ = nullptr;
            // The copy counts in real pixels. With the scale still set, the source rectangle would
            // be enlarged as well and reach past the bitmap.
            ModifyWorldTransform(buffer, nullptr, MWT_IDENTITY);
            BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
            // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
            // first.
            SelectObject(buffer, old);
            DeleteObject(bitmap);
            DeleteDC(buffer);
        }
        // Runs even when nothing was drawn: BeginPaint and EndPaint mark the window as painted,
        // without which WM_PAINT would keep coming.
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void PlayArea::clear(int width, int height) {
    Fill(dc_, 0, 0, width, height, GetSysColor(COLOR_WINDOW));
}

void PlayArea::fill(int left, int top, int width, int height, Rgb colour) {
    Fill(dc_, left, top, width, height, Colour(colour));
}

// Copies the top rows of the picture, as many as height says. The bitmap is deselected again so
// that the shared pictureDc_ never holds one when the destructor deletes them.
void PlayArea::picture(Picture picture, int left, int top, int height) {
    HGDIOBJ old = SelectObject(pictureDc_, bitmaps_[static_cast<std::size_t>(picture)]);
    BitBlt(dc_, left, top, layout::kPictureWidth, height, pictureDc_, 0, 0, SRCCOPY);
    SelectObject(pictureDc_, old);
}

void PlayArea::readOut(ReadOut, const std::string& caption, int left, int top) {
    // Sized to its text, and opaque: its whole rectangle in the play area's colour.
    const std::wstring text = Widen(caption);
    HGDIOBJ old = SelectObject(dc_, fonts_.window);
    // Measured with the font already selected, and in layout pixels, since the DC's transform
    // applies to the result.
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    const RECT r{left, top, left + size.cx, top + size.cy};
    SetBkColor(dc_, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc_, GetSysColor(COLOR_WINDOWTEXT));
    ExtTextOutW(dc_, r.left, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    SelectObject(dc_, old);
}

void PlayArea::gauge(const GaugeModel& gauge) {
    const layout::Place& g = layout::Palivo;
    const std::int32_t percent = gauge.PercentDone();
    const std::wstring text = Widen(GaugeText(percent));

    // Its own DC, at the same scale, so that the two copies below are pixel for pixel.
    HDC gaugeDc = CreateCompatibleDC(dc_);
    // Made from dc_, which holds a colour bitmap, not from the new gaugeDc. The extra pixel each
    // way leaves room for fractions: a length of 50 at 120 DPI is 62.5 pixels.
    HBITMAP gaugeBitmap =
        CreateCompatibleBitmap(dc_, Scaled(g.width, dpi_) + 1, Scaled(g.height, dpi_) + 1);
    Zoom(gaugeDc, dpi_);
    HGDIOBJ oldBitmap = SelectObject(gaugeDc, gaugeBitmap);
    HGDIOBJ oldFont = SelectObject(gaugeDc, fonts_.gauge);
    SIZE size{};
    GetTextExtentPoint32W(gaugeDc, text.c_str(), static_cast<int>(text.size()), &size);
    // The text size is in layout pixels like the gauge itself, so the fills and the text position
    // can be used as they come.
    const GaugeLayout at = LayOutGauge(percent, size.cx, size.cy);

    for (const GaugeFill& f : at.fills)
        Fill(gaugeDc, f.rect.left, f.rect.top, f.rect.width, f.rect.height, Colour(f.colour));
    BitBlt(dc_, g.left, g.top, g.width, g.height, gaugeDc, 0, 0, SRCCOPY);

    // The text in its colour on black, laid over the gauge by exclusive-or, inside the frame.
    Fill(gaugeDc, 0, 0, g.width, g.height, Colour(kBlack)); // the exclusive-or's zero
    const GaugeRect& i = kGaugeInnerRect;
    const RECT inner{i.left, i.top, i.left + i.width, i.top + i.height};
    SetBkMode(gaugeDc, TRANSPARENT);
    SetTextColor(gaugeDc, Colour(kGaugeTextColour));
    ExtTextOutW(gaugeDc, at.textLeft, at.textTop, ETO_CLIPPED, &inner, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    // Black is 0 and leaves the gauge as it was, while a text pixel changes the colour under it.
    // The text therefore takes a different colour on each fill it crosses, with no need to draw it
    // in parts.
    BitBlt(dc_, g.left, g.top, g.width, g.height, gaugeDc, 0, 0, SRCINVERT);

    // Font and bitmap are put back before the DC goes: the font belongs to fonts_ and lives on,
    // and the bitmap can be deleted only once deselected.
    SelectObject(gaugeDc, oldFont);
    SelectObject(gaugeDc, oldBitmap);
    DeleteObject(gaugeBitmap);
    DeleteDC(gaugeDc);
}

void PlayArea::bannerLine(BannerLine line, const BannerLineState& b) {
    // Fixed size, text centred, the whole rectangle in the play area's colour first.
    const layout::Place& p = BannerPlace(line);
    const std::wstring caption = Widen(b.caption);
    RECT r{p.left, p.top, p.left + p.width, p.top + p.height};
    Fill(dc_, p.left, p.top, p.width, p.height, GetSysColor(COLOR_WINDOW));
    HGDIOBJ old = SelectObject(dc_, line == BannerLine::EndReason ? fonts_.reason : fonts_.banner);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, Colour(b.colour));
    // A long reason comes in two lines, each centred.
    const UINT lines = line == BannerLine::EndReason ? 0 : DT_SINGLELINE;
    // Without DT_WORDBREAK the text breaks only where it already holds a line break, so a long
    // reason must arrive split. DT_NOPREFIX shows an ampersand as itself instead of underlining
    // the next letter.
    DrawTextW(dc_, caption.c_str(), static_cast<int>(caption.size()), &r,
              DT_CENTER | DT_TOP | DT_NOPREFIX | lines);
    SetBkMode(dc_, OPAQUE);
    SelectObject(dc_, old);
}

// Uses a DC of its own because dc_ is null outside painting. It measures the text as one line, so
// a caller that splits a reason has to measure each piece.
int PlayArea::reasonTextWidth(const std::string& text) const {
    // At 96 DPI, as the play area is laid out and drawn before it is scaled.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, fonts_.reason);
    const std::wstring wide = Widen(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cx;
}

// The early return spares a repaint when the DPI is the same. Otherwise the next WM_PAINT draws
// everything at the new scale.
void PlayArea::scaleTo(int dpi) {
    if (dpi_ == dpi)
        return;
    dpi_ = dpi;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// Called by PlayAreaState through the function the constructor gives it. The check matters because
// InvalidateRect with a null window would redraw all windows on the screen. Several changes before
// the next WM_PAINT lead to one repaint.
void PlayArea::changed() {
    if (hwnd_)
        InvalidateRect(hwnd_, nullptr, FALSE);
}

} // namespace orbelin::win32
