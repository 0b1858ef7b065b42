#include "ui/FailureReport.h"

#include "ui/Layout.h"

#include <QApplication>

#include <utility>

namespace orbelin::ui {

FailureReport::FailureReport(QWidget* window, std::function<FailureContext()> context)
    : QObject(window), window_(window), context_(std::move(context)) {}

QMessageBox* FailureReport::openBox() const {
    return box_ && box_->isVisible() ? box_.data() : nullptr;
}

void FailureReport::close() {
    if (QMessageBox* box = openBox())
        box->close();
}

void FailureReport::reportFailure(const std::string& text) {
    const FailureReportShown shown = model_.failure(text, context_ ? context_() : FailureContext{});
    if (shown.open || !box_) {
        auto* box = new QMessageBox(QMessageBox::Critical, ToQString(shown.caption), QString(),
                                    QMessageBox::Ok, window_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        connect(box, &QMessageBox::finished, this, [this] { model_.closed(); });
        box_ = box;
    }
    box_->setText(ToQString(shown.text));
    box_->setInformativeText(ToQString(shown.details));
    if (!box_->isVisible())
        box_->show();
    if (shown.beep)
        QApplication::beep();
}

} // namespace orbelin::ui
