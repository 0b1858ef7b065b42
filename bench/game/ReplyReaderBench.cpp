// Reading one start reply and one state reply as the tick does (store, convert, read), and
// writing numbers as the read-outs do. Goal: a state reply read in well under 1 us.
#include "game/GameFields.h"
#include "game/NumberRules.h"
#include "game/ReplyReader.h"
#include "game/ReplyStore.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace orbelin;

const std::string kStartReply = "17\r\n100.5 180\r\n0.5 -1.75\r\n500\r\n40 80\r\n";
const std::string kStateReply = "17\r\n100.5 80.25\r\n0.5 -1.75\r\n92.5\r\n";

// The separator is the argument: 0 for ",", 1 for ".".
const char* SeparatorOf(const benchmark::State& state) {
    return state.range(0) == 0 ? "," : ".";
}

void BM_ReadStateReply(benchmark::State& state) {
    SetDecimalSeparator(SeparatorOf(state));
    ReplyStore store;
    GameFields fields;
    for (auto _ : state) {
        store.clear();
        store.put(kStateReply);
        ConvertDecimalPoints(store);
        GetText(store, fields);
        benchmark::DoNotOptimize(fields.Fuel);
    }
    SetDecimalSeparator(".");
}
BENCHMARK(BM_ReadStateReply)->Arg(0)->Arg(1);

void BM_ReadStartReply(benchmark::State& state) {
    SetDecimalSeparator(SeparatorOf(state));
    ReplyStore store;
    GameFields fields;
    for (auto _ : state) {
        store.clear();
        store.put(kStartReply);
        ConvertDecimalPoints(store);
        GetStartText(store, fields);
        benchmark::DoNotOptimize(fields.PadRight);
    }
    SetDecimalSeparator(".");
}
BENCHMARK(BM_ReadStartReply)->Arg(0)->Arg(1);

void BM_TextToReal(benchmark::State& state) {
    SetDecimalSeparator(",");
    const std::vector<std::string> texts = {"100,5", "-1,75", "92,5", "180", "0,000015"};
    for (auto _ : state) {
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(TextToReal(text));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
    SetDecimalSeparator(".");
}
BENCHMARK(BM_TextToReal);

// The five read-outs of one drawing: X, Y, Vx, Vy and fuel.
void BM_RealToText(benchmark::State& state) {
    SetDecimalSeparator(",");
    const std::vector<double> values = {100.5, 80.25, 0.5, -1.75, 92.5 / 3};
    for (auto _ : state) {
        for (const double value : values)
            benchmark::DoNotOptimize(RealToText(value));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
    SetDecimalSeparator(".");
}
BENCHMARK(BM_RealToText);

} // namespace
