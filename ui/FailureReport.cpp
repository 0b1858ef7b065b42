#include "ui/FailureReport.h"

#include "game/FailureText.h"

#include <utility>

namespace orbelin::ui {

FailureReport::FailureReport(QWidget* window, std::function<std::string()> server)
    : QObject(window), window_(window), server_(std::move(server)) {}

QMessageBox* FailureReport::openBox() const {
    return box_ && box_->isVisible() ? box_.data() : nullptr;
}

void FailureReport::close() {
    if (QMessageBox* box = openBox())
        box->close();
}

void FailureReport::reportFailure(const std::string& text) {
    QMessageBox* box = openBox();
    if (box == nullptr) {
        box = new QMessageBox(QMessageBox::Critical,
                              QString::fromUtf8(kFailureCaption.data(), kFailureCaption.size()),
                              QString(), QMessageBox::Ok, window_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box_ = box;
        count_ = 0;
        connect(box, &QMessageBox::finished, this, [this] { count_ = 0; });
    }
    ++count_;
    box->setText(QString::fromStdString(text));
    box->setInformativeText(
        QString::fromStdString(FailureReportDetails(count_, server_ ? server_() : std::string())));
    if (!box->isVisible())
        box->show();
}

} // namespace orbelin::ui
