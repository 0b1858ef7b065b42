#include "ui/FailureReport.h"

#include "game/FailureText.h"
#include "ui/Layout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace orbelin::ui {

namespace {

// The width of the box's texts: room for a long host:port on one line, and narrow enough that
// the message box keeps its labels unwrapped (it wraps them itself once its layout is wider than
// half the screen, or 500 pixels).
int TextWidth(const QWidget* box) {
    constexpr int kWidth = 360;
    constexpr int kBesideTheTexts = 120; // the icon, the margins and the gaps
    const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return kWidth;
    return std::max(80,
                    std::min(kWidth, screen->availableGeometry().width() / 2 - kBesideTheTexts));
}

// A text in lines that break as the core's rule breaks them, at the box's font.
QString Wrapped(const std::string& text, const QWidget* box) {
    const QFontMetrics metrics(box->font());
    return ToQString(WrappedText(text, TextWidth(box), [&metrics](std::string_view piece) {
        return metrics.horizontalAdvance(ToQString(piece));
    }));
}

// The widest of a text's lines, in pixels.
int WidestLine(const QString& text, const QWidget* label) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    return widest;
}

// The box's two labels are at least as wide as their widest line, so that a label that the box
// lets wrap (the box decides that by its own layout) has no line to wrap again.
void KeepLinesWhole(QMessageBox* box) {
    QLabel* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QLabel* details = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    int widest = 0;
    for (const QLabel* label : {text, details})
        if (label)
            widest = std::max(widest, WidestLine(label->text(), label));
    for (QLabel* label : {text, details})
        if (label)
            label->setMinimumWidth(widest + 1);
}

} // namespace

FailureReport::FailureReport(QWidget* window, std::function<FailureContext()> context)
    : QObject(window), window_(window), context_(std::move(context)) {}

QMessageBox* FailureReport::openBox() const {
    return box_ && box_->isVisible() ? box_.data() : nullptr;
}

void FailureReport::close() {
    if (QMessageBox* box = openBox())
        box->close();
}

void FailureReport::replied() {
    if (model_.replied())
        close();
}

void FailureReport::reportFailure(const std::string& text) {
    const FailureReportShown shown = model_.failure(text, context_ ? context_() : FailureContext{});
    if (shown.open || !box_) {
        auto* box = new QMessageBox(QMessageBox::Critical, ToQString(shown.caption), QString(),
                                    QMessageBox::Ok, window_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        // The keyboard stays where the player has it (the game window, steering): the box is
        // shown without being activated, which a window manager is told too (as a window that
        // asks for no focus at mapping); a click on it still gives it the focus.
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowIcon(window_->windowIcon()); // the game's, not the toolkit's
        connect(box, &QMessageBox::finished, this, [this] { model_.closed(); });
        box_ = box;
    }
    box_->setText(Wrapped(shown.text, box_));
    box_->setInformativeText(Wrapped(shown.details, box_));
    // Plain text: the texts hold what the server sent and what was typed, in which a tag is text.
    // (Set after the informative text, whose label the box makes when it is first given one.)
    box_->setTextFormat(Qt::PlainText);
    KeepLinesWhole(box_);
    if (!box_->isVisible())
        box_->show();
    if (shown.beep)
        QApplication::beep();
}

} // namespace orbelin::ui
