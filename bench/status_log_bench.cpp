// The status log taking one entry of a megabyte, as an answer of the forum may bring one (an error
// code, a thread title): one unbroken word, and many words. The log unit has the main window's
// size; each round appends the entry to an empty log, lays it out and scrolls to its end, as the
// window does. Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
//   status_log_bench --benchmark_time_unit=ms

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextEdit>

#include <string>

#include "app/status_log.h"

namespace {

constexpr std::size_t entry_bytes = 1 << 20;

std::string one_word() {
    return std::string(entry_bytes, '1') + "\r\n";
}

std::string many_words() {
    std::string text;
    while (text.size() < entry_bytes) {
        text += "word ";
    }
    return text + "\r\n";
}

void append_entry(benchmark::State& state, const std::string& entry) {
    QTextEdit unit;
    unit.resize(286, 321);
    app::status_log log(&unit);
    for (auto _ : state) {
        unit.clear();
        log.log_message(0x0000FF, entry);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry.size()));
}

void one_word_of_a_megabyte(benchmark::State& state) {
    append_entry(state, one_word());
}
BENCHMARK(one_word_of_a_megabyte)->Unit(benchmark::kMillisecond);

void many_words_of_a_megabyte(benchmark::State& state) {
    append_entry(state, many_words());
}
BENCHMARK(many_words_of_a_megabyte)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
