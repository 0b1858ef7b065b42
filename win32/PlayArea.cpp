#include "win32/PlayArea.h"

#include "game/FormLayout.h"
#include "win32/Text.h"
#include "win32/WindowClass.h"

namespace orbelin::win32 {

namespace {

const wchar_t kClassName[] = L"OrbelinPlayArea";
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kMaroon = RGB(128, 0, 0);

COLORREF Colour(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

void Fill(HDC dc, int left, int top, int width, int height, COLORREF colour) {
    SetBkColor(dc, colour);
    const RECT r{left, top, left + width, top + height};
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

template <typename T> bool Assign(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

PlayArea::PlayArea(HINSTANCE instance, HWND parent, const Fonts& fonts)
    : fonts_(fonts), padLeft_(layout::Plocha.left), padWidth_(layout::Plocha.width) {
    static const bool registered = RegisterChildClass(instance, kClassName, Proc);
    (void)registered;
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const layout::PictureAtOpening& p = layout::kPictures[i];
        pictures_[i] = {LoadBitmapW(instance, Widen(p.name).c_str()), p.left, p.top, p.height,
                        i == static_cast<std::size_t>(Picture::Modul)};
    }
    for (std::size_t i = 0; i < readOuts_.size(); ++i)
        readOuts_[i] = Widen(layout::kReadOuts[i].caption);
    banner_[0] = banner_[1] = {Widen(layout::kBannerAtOpening), kMaroon, false};
    banner_[2] = {L"", kMaroon, false};
    pictureDc_ = CreateCompatibleDC(nullptr);
    const layout::Place& p = layout::Panel2;
    hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, p.left,
                            p.top, p.width, p.height, parent, nullptr, instance, this);
}

PlayArea::~PlayArea() {
    if (hwnd_)
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DeleteDC(pictureDc_);
    for (PictureState& p : pictures_)
        DeleteObject(p.bitmap);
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
            HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
            HGDIOBJ old = SelectObject(buffer, bitmap);
            self->paint(buffer, client.right, client.bottom);
            BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
            SelectObject(buffer, old);
            DeleteObject(bitmap);
            DeleteDC(buffer);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void PlayArea::paint(HDC dc, int width, int height) {
    Fill(dc, 0, 0, width, height, GetSysColor(COLOR_WINDOW));
    // The ground line: two rows of dots, every other pixel.
    const layout::Place& ground = layout::ZemJeLava;
    for (int x = 0; x < ground.width; x += 2) {
        Fill(dc, ground.left + x, ground.top, 1, 1, kBlack);
        Fill(dc, ground.left + x, ground.top + ground.height - 1, 1, 1, kBlack);
    }
    // The pad: its two solid rows (none for a width of 0).
    Fill(dc, ShownPlace(padLeft_), layout::Plocha.top, ShownPadWidth(padWidth_),
         layout::Plocha.height, kBlack);
    for (ReadOut label : {ReadOut::LabelX, ReadOut::LabelY, ReadOut::LabelVx, ReadOut::LabelVy,
                          ReadOut::LabelL, ReadOut::LabelR})
        paintReadOut(dc, label);
    paintGauge(dc);
    paintBanner(dc, BannerLine::Status1);
    paintBanner(dc, BannerLine::Status2);
    paintBanner(dc, BannerLine::EndReason);
    for (const PictureState& p : pictures_) {
        if (!p.visible)
            continue;
        HGDIOBJ old = SelectObject(pictureDc_, p.bitmap);
        BitBlt(dc, ShownPlace(p.left), ShownPlace(p.top), layout::kPictureWidth, p.height,
               pictureDc_, 0, 0, SRCCOPY);
        SelectObject(pictureDc_, old);
    }
    paintReadOut(dc, ReadOut::LabelP); // last: it covers a picture passing under it
}

void PlayArea::paintReadOut(HDC dc, ReadOut label) {
    // Sized to its text, and opaque: its whole rectangle in the play area's colour.
    const std::wstring& text = readOuts_[static_cast<int>(label)];
    HGDIOBJ old = SelectObject(dc, fonts_.window);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    const int top = layout::kReadOuts[static_cast<int>(label)].top;
    const RECT r{layout::kReadOutLeft, top, layout::kReadOutLeft + size.cx, top + size.cy};
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    ExtTextOutW(dc, r.left, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    SelectObject(dc, old);
}

void PlayArea::paintGauge(HDC dc) {
    const layout::Place& g = layout::Palivo;
    const std::int32_t percent = gauge_.PercentDone();
    const std::wstring text = Widen(GaugeText(percent));

    HDC gaugeDc = CreateCompatibleDC(dc);
    HBITMAP gaugeBitmap = CreateCompatibleBitmap(dc, g.width, g.height);
    HGDIOBJ oldBitmap = SelectObject(gaugeDc, gaugeBitmap);
    HGDIOBJ oldFont = SelectObject(gaugeDc, fonts_.gauge);
    SIZE size{};
    GetTextExtentPoint32W(gaugeDc, text.c_str(), static_cast<int>(text.size()), &size);
    const GaugeLayout at = LayOutGauge(percent, size.cx, size.cy);

    // The frame, the inner area in the back colour, the bar in the fore colour from the bottom.
    Fill(gaugeDc, 0, 0, g.width, g.height, Colour(kGaugeFrameColour));
    const int innerWidth = kGaugeInnerRight - kGaugeInnerLeft + 1;
    const int innerHeight = kGaugeInnerBottom - kGaugeInnerTop + 1;
    Fill(gaugeDc, kGaugeInnerLeft, kGaugeInnerTop, innerWidth, innerHeight,
         Colour(kGaugeBackColour));
    if (at.barHeight > 0)
        Fill(gaugeDc, kGaugeInnerLeft, at.barTop, innerWidth, at.barHeight,
             Colour(kGaugeForeColour));
    BitBlt(dc, g.left, g.top, g.width, g.height, gaugeDc, 0, 0, SRCCOPY);

    // The text in its colour on black, laid over the gauge by exclusive-or, inside the frame.
    Fill(gaugeDc, 0, 0, g.width, g.height, kBlack);
    const RECT inner{kGaugeInnerLeft, kGaugeInnerTop, kGaugeInnerRight + 1, kGaugeInnerBottom + 1};
    SetBkMode(gaugeDc, TRANSPARENT);
    SetTextColor(gaugeDc, Colour(kGaugeTextColour));
    ExtTextOutW(gaugeDc, at.textLeft, at.textTop, ETO_CLIPPED, &inner, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    BitBlt(dc, g.left, g.top, g.width, g.height, gaugeDc, 0, 0, SRCINVERT);

    SelectObject(gaugeDc, oldFont);
    SelectObject(gaugeDc, oldBitmap);
    DeleteObject(gaugeBitmap);
    DeleteDC(gaugeDc);
}

void PlayArea::paintBanner(HDC dc, BannerLine line) {
    const BannerState& b = banner_[static_cast<int>(line)];
    if (!b.visible)
        return;
    const layout::Place& p = line == BannerLine::Status1   ? layout::Status1
                             : line == BannerLine::Status2 ? layout::Status2
                                                           : layout::EndReason;
    // Fixed size, text centred, the whole rectangle in the play area's colour first.
    RECT r{p.left, p.top, p.left + p.width, p.top + p.height};
    Fill(dc, p.left, p.top, p.width, p.height, GetSysColor(COLOR_WINDOW));
    HGDIOBJ old = SelectObject(dc, line == BannerLine::EndReason ? fonts_.reason : fonts_.banner);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, b.colour);
    DrawTextW(dc, b.caption.c_str(), static_cast<int>(b.caption.size()), &r,
              DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SetBkMode(dc, OPAQUE);
    SelectObject(dc, old);
}

void PlayArea::changed() {
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void PlayArea::movePicture(Picture picture, std::int32_t left, std::int32_t top) {
    PictureState& p = pictures_[static_cast<int>(picture)];
    const bool moved =
        Assign(p.left, static_cast<int>(left)) | Assign(p.top, static_cast<int>(top));
    if (moved && p.visible)
        changed();
}

void PlayArea::setPictureVisible(Picture picture, bool visible) {
    if (Assign(pictures_[static_cast<int>(picture)].visible, visible))
        changed();
}

void PlayArea::setReadOut(ReadOut label, const std::string& caption) {
    if (Assign(readOuts_[static_cast<int>(label)], Widen(caption)))
        changed();
}

void PlayArea::setPadLeft(std::int32_t left) {
    if (Assign(padLeft_, static_cast<int>(left)))
        changed();
}

void PlayArea::setPadWidth(std::int32_t width) {
    if (Assign(padWidth_, static_cast<int>(width)))
        changed();
}

void PlayArea::setGaugeMaxValue(std::int32_t value) {
    if (gauge_.setMaxValue(value))
        changed();
}

void PlayArea::setGaugeProgress(std::int32_t value) {
    if (gauge_.setProgress(value))
        changed();
}

void PlayArea::setBannerCaption(BannerLine line, const std::string& caption) {
    BannerState& b = banner_[static_cast<int>(line)];
    if (Assign(b.caption, Widen(caption)) && b.visible)
        changed();
}

void PlayArea::setBannerColour(BannerLine line, Rgb colour) {
    BannerState& b = banner_[static_cast<int>(line)];
    if (Assign(b.colour, Colour(colour)) && b.visible)
        changed();
}

void PlayArea::setBannerVisible(BannerLine line, bool visible) {
    if (Assign(banner_[static_cast<int>(line)].visible, visible))
        changed();
}

} // namespace orbelin::win32
