#include "ui/FailureReport.h"

#include "game/FailureText.h"

namespace orbelin::ui {

FailureReport::FailureReport(QWidget* window) : QObject(window), window_(window) {}

QMessageBox* FailureReport::openBox() const {
    return box_ && box_->isVisible() ? box_.data() : nullptr;
}

void FailureReport::reportFailure(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (QMessageBox* box = openBox()) {
        ++count_;
        box->setText(shown);
        box->setInformativeText(tr("%1 failures since this report opened.").arg(count_));
        return;
    }
    count_ = 1;
    auto* box = new QMessageBox(QMessageBox::Critical,
                                QString::fromUtf8(kFailureCaption.data(), kFailureCaption.size()),
                                shown, QMessageBox::Ok, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box_ = box;
    connect(box, &QMessageBox::finished, this, [this] { count_ = 0; });
    box->open();
}

} // namespace orbelin::ui
