/*
 * Holds what the play area shows and paints it from that state. The constructor fills in the
 * opening layout; after that each setter stores its value and calls changed_ only when something
 * visible may differ, so repeated values cause no repaint requests. PaintPlayArea() reads the
 * state without altering it and draws everything anew through the painter, from the background to
 * the front.
 */
#include "game/PlayAreaState.h"

#include <utility>

namespace orbelin {

namespace {

// Stores value and tells whether it differed. Both arguments must deduce the same T, which is why
// callers cast std::int32_t to the field's int.
template <typename T> bool Assign(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

PlayAreaState::PlayAreaState(std::function<void()> changed)
    : changed_(std::move(changed)), padLeft_(layout::Plocha.left), padWidth_(layout::Plocha.width) {
    // The opening values are written directly, so changed_ is not called during construction.
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const layout::PictureAtOpening& p = layout::kPictures[i];
        pictures_[i] = {p.left, p.top, p.height, p.shown};
    }
    for (std::size_t i = 0; i < readOuts_.size(); ++i)
        readOuts_[i] = std::string(layout::kReadOuts[i].caption);
    banner_[0] = banner_[1] = {std::string(layout::kBannerAtOpening),
                               layout::kBannerColourAtOpening, layout::kBannerShownAtOpening};
    banner_[2] = {std::string(layout::kReasonAtOpening), layout::kBannerColourAtOpening,
                  layout::kBannerShownAtOpening};
}

void PlayAreaState::movePicture(Picture picture, std::int32_t left, std::int32_t top) {
    PictureState& p = pictures_[static_cast<std::size_t>(picture)];
    const bool across = Assign(p.left, static_cast<int>(left));
    // Assign stands before "|| across" so that it runs even when left has changed. Moving from
    // (10, 20) to (12, 25) with the operands swapped would leave top at 20.
    const bool moved = Assign(p.top, static_cast<int>(top)) || across;
    // A hidden picture moves silently; its new place is stored and shows once setPictureVisible()
    // reveals it.
    if (moved && p.visible)
        changed_();
}

void PlayAreaState::setPictureVisible(Picture picture, bool visible) {
    if (Assign(pictures_[static_cast<std::size_t>(picture)].visible, visible))
        changed_();
}

void PlayAreaState::setReadOut(ReadOut label, const std::string& caption) {
    if (Assign(readOuts_[static_cast<std::size_t>(label)], caption))
        changed_();
}

void PlayAreaState::setPadLeft(std::int32_t left) {
    if (Assign(padLeft_, static_cast<int>(left)))
        changed_();
}

void PlayAreaState::setPadWidth(std::int32_t width) {
    if (Assign(padWidth_, static_cast<int>(width)))
        changed_();
}

void PlayAreaState::setGaugeMaxValue(std::int32_t value) {
    if (gauge_.setMaxValue(value))
        changed_();
}

void PlayAreaState::setGaugeProgress(std::int32_t value) {
    if (gauge_.setProgress(value))
        changed_();
}

void PlayAreaState::setBannerCaption(BannerLine line, const std::string& caption) {
    BannerLineState& b = banner_[static_cast<std::size_t>(line)];
    // Assign comes first so that a hidden line still takes the new caption; only the notification
    // depends on visibility.
    if (Assign(b.caption, caption) && b.visible)
        changed_();
}

void PlayAreaState::setBannerColour(BannerLine line, Rgb colour) {
    BannerLineState& b = banner_[static_cast<std::size_t>(line)];
    if (Assign(b.colour, colour) && b.visible)
        changed_();
}

void PlayAreaState::setBannerVisible(BannerLine line, bool visible) {
    if (Assign(banner_[static_cast<std::size_t>(line)].visible, visible))
        changed_();
}

// Joins the captions of the visible lines in array order. Empty ones are skipped whole, so "A", ""
// and "B" give "A\nB" without a blank line between.
std::string PlayAreaState::endText() const {
    std::string text;
    for (const BannerLineState& line : banner_) {
        if (!line.visible || line.caption.empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += line.caption;
    }
    return text;
}

const layout::Place& BannerPlace(BannerLine line) {
    switch (line) {
    case BannerLine::Status1:
        return layout::Status1;
    case BannerLine::Status2:
        return layout::Status2;
    case BannerLine::EndReason:
        // Leaves the switch for the final return, which also gives a value outside the enumeration
        // a valid place.
        break;
    }
    return layout::EndReason;
}

// The order of the calls decides what covers what, so moving one changes the picture where items
// overlap.
void PaintPlayArea(const PlayAreaState& state, PlayAreaPainter& painter, int width, int height) {
    painter.clear(width, height);
    const layout::Place& ground = layout::ZemJeLava;
    // Every second pixel is set along the top and bottom rows, giving dotted lines: a width of 5
    // puts dots at offsets 0, 2 and 4.
    for (int x = 0; x < ground.width; x += 2) {
        painter.fill(ground.left + x, ground.top, 1, 1, kBlack);
        painter.fill(ground.left + x, ground.top + ground.height - 1, 1, 1, kBlack);
    }
    // The pad: its two solid rows (none for a width of 0).
    painter.fill(ShownPlace(state.padLeft()), layout::Plocha.top, ShownPadWidth(state.padWidth()),
                 layout::Plocha.height, kBlack);
    const auto readOut = [&](ReadOut label) {
        painter.readOut(label, state.readOut(label), layout::kReadOutLeft,
                        layout::kReadOuts[static_cast<std::size_t>(label)].top);
    };
    // One read-out is held back here and drawn last, so that pictures passing over its place do
    // not hide it.
    for (int i = 0; i < kReadOutCount; ++i)
        if (static_cast<ReadOut>(i) != layout::kReadOutOverPictures)
            readOut(static_cast<ReadOut>(i));
    painter.gauge(state.gauge());
    for (BannerLine line : {BannerLine::Status1, BannerLine::Status2, BannerLine::EndReason})
        if (state.banner(line).visible)
            painter.bannerLine(line, state.banner(line));
    // Pictures are drawn by ascending index, so where two overlap the higher index ends up in
    // front.
    for (int i = 0; i < kPictureCount; ++i) {
        const auto which = static_cast<Picture>(i);
        const PictureState& p = state.picture(which);
        if (p.visible)
            painter.picture(which, ShownPlace(p.left), ShownPlace(p.top), p.height);
    }
    readOut(layout::kReadOutOverPictures);
}

} // namespace orbelin
