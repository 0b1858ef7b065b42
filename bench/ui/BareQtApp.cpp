// The bare Qt program the window's costs are measured against (shell_speed.py): a 400 x 450
// widget repainted whole by a 50 ms precise timer, and nothing else. Its options add, one at a
// time, only what any window playing this game cannot avoid, to measure that floor:
//   --server PORT  at every tick, the window's state request to 127.0.0.1:PORT over one kept
//                  connection (a plain socket, read by a QSocketNotifier, the reply read and not
//                  parsed); the widget is repainted when a reply arrives, not at the timer;
//   --text         the seven read-outs' captions in the window's font, the five a game moves
//                  changed at every repaint and all drawn by QPainter::drawText;
//   --edit         a focused QLineEdit above them, for the address the bench types; Return takes
//                  the focus off it, as the window's start button takes it (no cursor blinks).
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QRegion>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Options {
    int port = 0; // 0: no server
    bool text = false;
    bool edit = false;
};

// The read-outs as the window places them: 8 px from the left, their tops below its 50 px top
// bar, in the window's font (as ui/Fonts.cpp makes it: Liberation Sans, 11 px, no shaping).
constexpr int kTopBar = 50;
constexpr std::array<int, 7> kTops{8, 24, 40, 56, 72, 88, 104};

QFont readOutFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    return font;
}

class FloorWidget : public QWidget {
public:
    explicit FloorWidget(const Options& options) : options_(options) {
        setWindowTitle(QStringLiteral("Bare Qt"));
        resize(400, 450);
        if (options_.text) {
            setFont(readOutFont());
            ascent_ = QFontMetrics(font()).ascent(); // the font opened before the window maps
            nextCaptions();
        }
        if (options_.edit) {
            edit_ = new QLineEdit(QStringLiteral("localhost"), this);
            edit_->setGeometry(8, 24, 121, 21); // where the window's host field is
            edit_->setFocus(Qt::ActiveWindowFocusReason);
            QObject::connect(edit_, &QLineEdit::returnPressed, edit_, &QWidget::clearFocus);
        }
    }

    // A tick's change: the captions move on (as a game's replies move them), and a repaint of
    // the whole widget but the line edit, which did not change.
    void changed() {
        if (options_.text)
            nextCaptions();
        if (edit_)
            update(QRegion(rect()) - edit_->geometry());
        else
            update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!options_.text)
            return;
        QPainter painter(this);
        for (std::size_t i = 0; i < captions_.size(); ++i)
            painter.drawText(QPoint(8, kTopBar + kTops[i] + ascent_), captions_[i]);
    }

private:
    void nextCaptions() {
        const double k = ticks_++;
        captions_ = {QStringLiteral("X: ") + QString::number(60 + 0.1 * k),
                     QStringLiteral("Y: ") + QString::number(350 - 0.05 * k),
                     QStringLiteral("Vx: ") + QString::number(2 + 0.01 * k),
                     QStringLiteral("Vy: ") + QString::number(-1 - 0.01 * k),
                     QStringLiteral("P: ") + QString::number(2000 - k),
                     QStringLiteral("50"),
                     QStringLiteral("70")};
    }

    Options options_;
    QLineEdit* edit_ = nullptr;
    int ascent_ = 0;
    int ticks_ = 0;
    std::array<QString, 7> captions_;
};

// One kept loopback connection: the window's state request written at every tick, the reply
// read when it arrives.
class StateRequests {
public:
    StateRequests(int port, FloorWidget& widget) : widget_(widget) {
        request_ = "GET /stav?id=17&nahoru=0&doleva=0&doprava=0 HTTP/1.1\r\n"
                   "Content-Type: text/html\r\nHost: 127.0.0.1:" +
                   std::to_string(port) +
                   "\r\nAccept: text/html, */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            fail("connect");
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, &widget);
        QObject::connect(notifier_, &QSocketNotifier::activated, &widget, [this] { read(); });
    }

    void send() {
        if (::send(fd_, request_.data(), request_.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request_.size()))
            fail("send");
    }

private:
    void read() {
        const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
        if (n == 0)
            fail("the server closed the connection");
        if (n > 0)
            widget_.changed();
    }

    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "bench_bare_qt_app: %s: %s\n", what, std::strerror(errno));
        std::exit(1);
    }

    FloorWidget& widget_;
    std::string request_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::array<char, 4096> buffer_{};
};

Options readOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc)
            options.port = std::atoi(argv[++i]);
        else if (arg == "--text")
            options.text = true;
        else if (arg == "--edit")
            options.edit = true;
        else {
            std::fprintf(stderr, "usage: bench_bare_qt_app [--server PORT] [--text] [--edit]\n");
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const Options options = readOptions(argc, argv);
    if (options.text || options.edit)
        QApplication::setFont(readOutFont()); // as the window: no default font loaded beside it
    FloorWidget window(options);
    std::unique_ptr<StateRequests> requests;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &window, [&] {
        if (options.port == 0) {
            window.changed();
            return;
        }
        if (!requests) // connected at the first tick, as the window is after its start
            requests = std::make_unique<StateRequests>(options.port, window);
        requests->send();
    });
    timer.start(50);
    window.show();
    return app.exec();
}
