#include "ui/FailureReport.h"

#include "ui/Layout.h"

#include <QApplication>

#include <utility>

namespace orbelin::ui {

namespace {

// The box's labels wrap only between words, so a word wider than the box (a long host name) was
// cut off at its edge. Inside a word that long, every character may end a line (a zero-width
// space after each); shorter words keep wrapping whole.
QString BreakLongWords(const QString& text) {
    constexpr qsizetype kLongWord = 24;
    QString out;
    out.reserve(text.size());
    qsizetype wordStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        const QStringView word = QStringView(text).mid(wordStart, i - wordStart);
        if (word.size() > kLongWord) {
            for (const QChar c : word) {
                out += c;
                out += QChar(0x200B);
            }
        } else {
            out += word;
        }
        if (i < text.size())
            out += text[i];
        wordStart = i + 1;
    }
    return out;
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
    box_->setText(BreakLongWords(ToQString(shown.text)));
    box_->setInformativeText(BreakLongWords(ToQString(shown.details)));
    // Plain text: the texts hold what the server sent and what was typed, in which a tag is text.
    // (Set after the informative text, whose label the box makes when it is first given one.)
    box_->setTextFormat(Qt::PlainText);
    if (!box_->isVisible())
        box_->show();
    if (shown.beep)
        QApplication::beep();
}

} // namespace orbelin::ui
