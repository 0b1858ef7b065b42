// When the bot gives a game up as lost: the status of a failure text, and the run of 404 replies.
#include "bot/LostGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin::bot {
namespace {

// Two tables drive the checks. The first gives failure texts to failureStatus and compares the
// optional status; the second feeds runs of results to a LostGameWatch and compares its answer
// after each step. Together they fix which texts count as a 404 and how three of them, unbroken by
// a good reply or another status, lose the game.
TEST(LostGameTest, TheStatusOfAFailureText) {
    struct Row {
        const char* text;
        // Empty unless the text begins with HTTP/1.0 or HTTP/1.1 in capitals and a code of exactly
        // three digits, ended by a space or the end of the text.
        std::optional<int> status;
    };
    const Row rows[] = {
        {"HTTP/1.1 404 Not Found", 404},
        {"HTTP/1.0 404", 404},
        {"HTTP/1.1 403 Forbidden", 403},
        {"HTTP/1.1 4040 Not Found", std::nullopt},
        {"HTTP/1.1 404Not Found", std::nullopt},
        {"HTTP/1.1 40", std::nullopt},
        {"HTTP/2 404 Not Found", std::nullopt},
        {"http/1.1 404 Not Found", std::nullopt},
        {" HTTP/1.1 404 Not Found", std::nullopt},
        {"Socket Error # 10061\r\nConnection refused.", std::nullopt},
        {"Read Timeout", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(failureStatus(row.text), row.status) << row.text;
}

TEST(LostGameTest, ThreeNotFoundInARowLoseTheGame) {
    const HttpResult notFound{false, "HTTP/1.1 404 Not Found"};
    const HttpResult forbidden{false, "HTTP/1.1 403 Forbidden"};
    const HttpResult state{true, "17\r\n1 2\r\n3 4\r\n5"};
    const HttpResult refused{false, "Socket Error # 10061\r\nConnection refused."};
    const HttpResult timeout{false, "Read Timeout"};
    struct Row {
        const char* what;
        std::vector<HttpResult> results;
        std::vector<bool> lost; // after each result
    };
    const Row rows[] = {
        {"three 404", {notFound, notFound, notFound}, {false, false, true}},
        {"and it stays lost", {notFound, notFound, notFound, state}, {false, false, true, true}},
        {"a state reply starts again",
         {notFound, notFound, state, notFound, notFound},
         {false, false, false, false, false}},
        {"so does any other status",
         {notFound, notFound, forbidden, notFound, notFound, notFound},
         {false, false, false, false, false, true}},
        {"failures without a reply leave the count",
         {notFound, refused, notFound, timeout, refused, notFound},
         {false, false, false, false, false, true}},
    };
    for (const Row& row : rows) {
        // A fresh watch for each row, because a loss sticks: after three 404 results even a good
        // reply still answers true, so a shared watch would carry the loss into the next row.
        LostGameWatch watch;
        std::vector<bool> lost;
        for (const HttpResult& r : row.results)
            lost.push_back(watch.stateResult(r));
        EXPECT_EQ(lost, row.lost) << row.what;
    }
}

} // namespace
} // namespace orbelin::bot
