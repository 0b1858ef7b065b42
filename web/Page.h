// The page's side, in library.js: the calls the shell makes into the browser (controls, canvas,
// requests, timer, report box). Every string goes as UTF-8.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" {
// Set-up: the event listeners and the canvas.
void orbelin_page_init();
// A lander picture to load, by its file name, and a font of the canvas (CSS font).
void orbelin_page_picture(int picture, const char* file);
void orbelin_canvas_font(int font, const char* css);
// A control of the top bar (by element id): its place, its text or caption.
void orbelin_page_place(const char* id, int left, int top, int width, int height);
void orbelin_page_set_text(const char* id, const char* text);
// The keyboard's focus to a control of the top bar.
void orbelin_page_focus(const char* id);
// The text of a control; the caller frees it.
char* orbelin_page_text(const char* id);
// The page's own server, "host" and its port (0 when the page came from no server).
char* orbelin_page_host();
int orbelin_page_port();
// The decimal separator of the browser's language; the caller frees it.
char* orbelin_page_decimal_separator();
// The page has the focus and is shown.
int orbelin_page_focused();
// A short error tone (Web Audio), where the browser lets the page make a sound.
void orbelin_page_beep();

// The play area: a frame is painted when the browser draws next (orbelin_paint).
void orbelin_canvas_request_frame();
void orbelin_canvas_fill(int left, int top, int width, int height, int r, int g, int b);
// Font 0: the window's, 1: the gauge's, 2: the banner's, 3: the reason line's.
int orbelin_canvas_text_width(int font, const char* text);
// Text with its top-left corner at (left, top); xor lays white text by exclusive-or; a clip
// rectangle of width 0 is none.
void orbelin_canvas_text(int font, const char* text, int left, int top, int r, int g, int b,
                         int xorMode, int clipLeft, int clipTop, int clipWidth, int clipHeight);
void orbelin_canvas_picture(int picture, int left, int top);

// A GET with the browser's cookies; the reply or failure comes to orbelin_fetch_done. A body
// beyond maxBodyBytes ends the request there.
void orbelin_fetch(int id, const char* url, int timeoutMs, int maxBodyBytes);
void orbelin_fetch_abort(int id);

void orbelin_timer_start(int intervalMs);
void orbelin_timer_stop();

// The port field's arrows: their repeat timer (every intervalMs to orbelin_port_event; 0 stops
// it) and which one looks pushed.
void orbelin_port_timer(int intervalMs);
void orbelin_port_pushed(int up, int down);

// The failure box: opened with its caption, then its two parts (0: the failure's text, 1: the
// lines under it) shown as given, line by line; OK closes it (orbelin_report_closed), and so does
// the page (orbelin_report_hide). A part's width in pixels, and that of a text in its font.
void orbelin_report_open(const char* caption);
void orbelin_report_show(const char* text, const char* details);
void orbelin_report_hide();
int orbelin_report_width(int part);
int orbelin_report_text_width(int part, const char* text);
}

namespace orbelin::web {

// A string the page allocated, taken over and freed.
inline std::string TakePageString(char* text) {
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

} // namespace orbelin::web
