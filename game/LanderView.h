// The play area's four operations (set up, draw, end banner shown and hidden) as plain rules over
// a small set of control settings. The window's controls implement LanderControls; a setting
// that leaves a control as it was is expected to cost nothing there.
#pragma once

#include "game/GameFields.h"
#include "game/GamePorts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orbelin {

// The seven lander pictures, in the order their visibility is set.
enum class Picture { Modul, ModulNahoru, ModulDoleva, ModulDoprava, ModulNL, ModulNP, ModulWTF };
inline constexpr int kPictureCount = 7;

enum class ReadOut { LabelX, LabelY, LabelVx, LabelVy, LabelP, LabelL, LabelR };
inline constexpr int kReadOutCount = 7;
// The banner's two lines, and the small line under them with the server's reason.
enum class BannerLine { Status1, Status2, EndReason };
inline constexpr int kBannerLineCount = 3;

class LanderControls {
public:
    virtual ~LanderControls() = default;
    virtual void movePicture(Picture picture, std::int32_t left, std::int32_t top) = 0;
    virtual void setPictureVisible(Picture picture, bool visible) = 0;
    virtual void setReadOut(ReadOut label, const std::string& caption) = 0;
    virtual void setPadLeft(std::int32_t left) = 0;
    virtual void setPadWidth(std::int32_t width) = 0;
    // The gauge's rules are GaugeModel's; setGaugeMaxValue may throw EInvalidOperation.
    virtual void setGaugeMaxValue(std::int32_t value) = 0;
    virtual void setGaugeProgress(std::int32_t value) = 0;
    virtual void setBannerCaption(BannerLine line, const std::string& caption) = 0;
    virtual void setBannerColour(BannerLine line, Rgb colour) = 0;
    virtual void setBannerVisible(BannerLine line, bool visible) = 0;
    // The width in pixels of a text in the reason line's face, for breaking a long reason in
    // two; 0 (the default) where the front end does not measure.
    virtual int reasonTextWidth(const std::string&) const { return 0; }
};

// A reason wider than the reason line is broken into two lines, "first\nsecond", at the space
// that makes them the most even while the first fits (or the first space, when none does); a
// reason that fits, or has no space, stays one line. The line ends are drawn as such.
std::string BrokenReason(const std::string& reason,
                         const std::function<int(const std::string&)>& width);

// The picture for three thruster flags, each compared as text with "0" and "1". Flags that match
// no picture ("0","1","1", or not yet set) give none: the pictures are then left as they are.
std::optional<Picture> ChoosePicture(const std::string& nahoru, const std::string& doleva,
                                     const std::string& doprava);

// Top-left corner of a picture whose lander point is (pixX, 400 - pixY), in 32-bit arithmetic.
std::int32_t PictureLeft(std::int32_t pixX);
std::int32_t PictureTop(std::int32_t pixY);

// Where a front end puts what the view says. Toolkits keep geometry in int and add sizes to it,
// so a place far beyond any screen is held at kFarAway, which shows the same (nothing); a pad
// whose right edge is not right of its left edge (a width of 0 or less) is not drawn.
inline constexpr std::int32_t kFarAway = 1 << 20;
std::int32_t ShownPlace(std::int32_t place);
std::int32_t ShownPadWidth(std::int32_t width);

class LanderView : public GameView {
public:
    explicit LanderView(LanderControls& controls) : controls_(controls) {}

    void SetUpGameView(const GameFields& fields) override;
    void DrawMyGame(const GameFields& fields) override;
    // The outcome's banner lines and colour (GameEnd.h): captions, then colours, then shown;
    // then a reason, when the server gave one, in the line under them in the same colour.
    void ShowEndBanner(Outcome outcome, const std::string& reason) override;
    void HideEndBanner() override;

private:
    LanderControls& controls_;
};

} // namespace orbelin
