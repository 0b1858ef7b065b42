// The page's own mappings: what a fetch's outcome gives the game, and which virtual-key code a
// browser's key stands for.
#include "web/FetchResult.h"
#include "web/VirtualKeyCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin::web {
namespace {

// A reply counts as ok in the rows with status 200 and 204, and its body then comes through byte
// for byte, line ends included. With 199, 404 or 503 the text is a status line built from the
// number and the status text. The 404 row's body does not show, because this test passes no
// content type.
TEST(FetchResult, GivesTheSocketClientsTexts) {
    struct Row {
        FetchOutcome outcome;
        int status;
        std::string statusText, body;
        bool ok;
        std::string text;
        // The status is handed on unchanged even when the fetch fails; the rows where no reply
        // came carry 0.
        int resultStatus;
    };
    // For a body over the limit the status still decides the text: 200 gives the size message,
    // while 404 gives its status line as if the body had fitted. An empty status text leaves the
    // space after the number, as in "HTTP/1.1 199 ".
    const std::vector<Row> rows = {
        {FetchOutcome::Reply, 200, "OK", "17\r\n1 2\r\n", true, "17\r\n1 2\r\n", 200},
        {FetchOutcome::Reply, 204, "No Content", "", true, "", 204},
        {FetchOutcome::Reply, 404, "Not Found", "no such game\r\n", false, "HTTP/1.1 404 Not Found",
         404},
        {FetchOutcome::Reply, 503, "Service Unavailable", "full", false,
         "HTTP/1.1 503 Service Unavailable", 503},
        {FetchOutcome::Reply, 199, "", "", false, "HTTP/1.1 199 ", 199},
        {FetchOutcome::NetworkFailure, 0, "", "", false,
         "Socket Error # 10061\r\nConnection refused.", 0},
        {FetchOutcome::TimedOut, 0, "", "", false, "Read Timeout", 0},
        {FetchOutcome::HostNotUsable, 0, "", "", false, "Socket Error # 11001\r\nHost not found.",
         0},
        {FetchOutcome::BodyTooLarge, 200, "OK", "", false, "Reply body larger than 4194304 bytes",
         200},
        {FetchOutcome::BodyTooLarge, 404, "Not Found", "", false, "HTTP/1.1 404 Not Found", 404},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const HttpResult r = FetchResult(row.outcome, row.status, row.statusText, row.body);
        EXPECT_EQ(r.ok, row.ok);
        EXPECT_EQ(r.text, row.text);
        EXPECT_EQ(r.status, row.resultStatus);
    }
    EXPECT_EQ(kFetchLimit.count(), 10000);
    // 4 * 1024 * 1024 is 4194304, the number spelled out in the expected size message above, so
    // the two must change together.
    EXPECT_EQ(kFetchBodyLimit, 4u * 1024 * 1024);
}

// A failure's plain-text body gives its reason after the status line, as for the socket clients.
TEST(FetchResult, AFailuresPlainTextBodyGivesItsReason) {
    struct Row {
        std::string contentType, body, text;
    };
    // Only text/plain adds a reason, with or without a charset parameter; HTML or a missing type
    // leaves the bare status line. The reason is the body's first line with the blanks around it
    // trimmed, so "  busy \nmore" gives "busy".
    const std::vector<Row> rows = {
        {"text/plain", "the game store does not answer: try again shortly\r\n",
         "HTTP/1.1 503 Service Unavailable: the game store does not answer: try again shortly"},
        {"text/plain; charset=utf-8", "  busy \nmore", "HTTP/1.1 503 Service Unavailable: busy"},
        {"text/html", "<h1>busy</h1>", "HTTP/1.1 503 Service Unavailable"},
        {"", "busy", "HTTP/1.1 503 Service Unavailable"},
    };
    for (const Row& row : rows) {
        const HttpResult r =
            FetchResult(FetchOutcome::Reply, 503, "Service Unavailable", row.body, row.contentType);
        EXPECT_EQ(r.text, row.text) << row.contentType;
    }
    // An oversized body has no text to quote, so even text/plain adds no colon or reason.
    EXPECT_EQ(
        FetchResult(FetchOutcome::BodyTooLarge, 503, "Service Unavailable", "", "text/plain").text,
        "HTTP/1.1 503 Service Unavailable");
}

TEST(VirtualKeyCode, ByThePlaceOnTheKeyboard) {
    struct Row {
        std::string code;
        int vk;
    };
    // Letters and digits give their ASCII codes, so KeyK is 0x4B, while keypad digits count from
    // 0x60, so Numpad8 is 0x68. Function keys count from 0x70 for F1: F24 gives 0x70 + 23 = 0x87,
    // and F0 and F25 fall outside the range. Names must match exactly, case included, with one
    // character after "Key"; anything unknown gives 0.
    const std::vector<Row> rows = {
        {"KeyK", 0x4B},      {"KeyH", 0x48},
        {"KeyL", 0x4C},      {"KeyA", 0x41},
        {"KeyZ", 0x5A},      {"ArrowUp", 0x26},
        {"ArrowLeft", 0x25}, {"ArrowRight", 0x27},
        {"ArrowDown", 0x28}, {"Numpad8", 0x68},
        {"Numpad4", 0x64},   {"Numpad6", 0x66},
        {"Numpad2", 0x62},   {"Numpad0", 0x60},
        {"Digit8", 0x38},    {"Space", 0x20},
        {"Enter", 0x0D},     {"NumpadEnter", 0x0D},
        {"F2", 0x71},        {"F12", 0x7B},
        {"F24", 0x87},       {"F25", 0},
        {"F0", 0},           {"Tab", 0x09},
        {"ShiftLeft", 0x10}, {"", 0},
        {"Key", 0},          {"KeyKK", 0},
        {"keyk", 0},         {"Numpad", 0},
        {"NumpadAdd", 0},    {"IntlBackslash", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(VirtualKeyCode(row.code), row.vk);
    }
}

} // namespace
} // namespace orbelin::web
