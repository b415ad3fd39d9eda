// Soak under faults: downloads of random sizes over random connection counts by the
// command-line tool, each against its own scripted server that injects random faults.
// Every download must end byte-identical to the source, or be reported failed or
// incomplete with the partial file named; none may run past the bound.
//
//   swfdl_soak --tool PATH [--seed N] [--downloads N] [--max-size BYTES] [--jobs N]
//              [--bound SECONDS] [--work DIR]

#include "soak/fault_plan.h"
#include "soak/tool_process_posix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// judge looks for this text in the tool's output and takes the rest of that line as the path of
// the partial file.
constexpr std::string_view incompleteText = "下载未完成，已下载的部分保存在：";
// Text by which the tool reports a failure that wrote no file; judge then requires the folder to
// be empty.
constexpr std::string_view noFileText = "下载失败，没有写入任何文件";

// Defaults stand unless parseOptions replaces them; maxSize defaults to 64 MiB.
struct Options {
    std::string tool;
    std::uint64_t seed = 1;
    int downloads = 200;
    std::int64_t maxSize = 64LL << 20;
    int jobs = 2;
    std::chrono::seconds bound{120};
    fs::path work = "build/soak";
};

struct Download {
    int index = 0;
    std::int64_t size = 0;
    int connections = 1;
    int retries = 999;
    double faultRate = 0;
};

// Shared by all worker threads: lock guards every field but faults, whose atomic counters each
// FaultPlan raises under its own lock.
struct Tally {
    std::mutex lock;
    std::map<std::string, int> outcomes;
    std::vector<std::string> violations;
    std::chrono::milliseconds longest{0};
    int longestIndex = -1;
    double busiestShare = 0; // CPU time over wall time, of runs of at least 2 s
    int busiestIndex = -1;
    soak::FaultCounts faults{};
    std::int64_t bytes = 0;
    std::int64_t largest = 0;
};

Download drawDownload(const Options& options, int index) {
    // Seeding from the run seed and the index alone gives each download the same settings whatever
    // the number of jobs or the order downloads run in.
    std::mt19937_64 random(options.seed * 1000003 + static_cast<std::uint64_t>(index));
    Download download;
    download.index = index;
    constexpr std::array<std::int64_t, 5> edges{0, 1, 20479, 20480, 20481};
    // One draw in ten takes one of the fixed edge sizes, capped at maxSize.
    if (random() % 10 == 0) {
        download.size = std::min(edges[random() % edges.size()], options.maxSize);
    } else {
        // The rest spread evenly in the logarithm of the size, so small and large files are both
        // common: with 64 MiB the exponent spans 0 to about 18.0, and an exponent of 9 gives 8103
        // bytes. The floor of 2 keeps the upper end of the range positive.
        double exponent = std::uniform_real_distribution<double>(
            0, std::log(static_cast<double>(std::max<std::int64_t>(options.maxSize, 2))))(random);
        download.size = std::min(options.maxSize, static_cast<std::int64_t>(std::exp(exponent)));
    }
    // From 1 to 16 connections.
    download.connections = 1 + static_cast<int>(random() % 16);
    constexpr std::array<int, 3> retries{2, 6, 999};
    download.retries = retries[random() % retries.size()];
    constexpr std::array<double, 4> rates{0, 0.15, 0.35, 0.6};
    download.faultRate = rates[random() % rates.size()];
    return download;
}

std::shared_ptr<const std::string> contentOf(const Download& download) {
    std::string bytes(static_cast<std::size_t>(download.size), '\0');
    // A fixed linear congruential step from a start that mixes in the index gives each download
    // its own reproducible bytes, each the top eight bits of the state.
    std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(download.index);
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return std::make_shared<const std::string>(std::move(bytes));
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Lists every entry of the folder in no set order; directory_iterator throws if the folder is
// missing.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

// The outcome's name, or "" with the reason when the download broke a rule.
std::pair<std::string, std::string> judge(const soak::ToolRun& run, const fs::path& folder,
                                          const std::string& content) {
    // Checks run from the most severe: a kill, a signal or sanitizer text each break the rules
    // before the exit status and the files are looked at.
    if (run.timedOut)
        return {"", "ran past the bound and was killed"};
    if (run.signal != 0)
        return {"", "ended by signal " + std::to_string(run.signal)};
    if (run.output.find("ERROR: AddressSanitizer") != std::string::npos ||
        run.output.find("runtime error:") != std::string::npos)
        return {"", "a sanitizer reported an error"};
    std::vector<fs::path> files = filesIn(folder);
    if (run.exitStatus == 0) {
        // A success must leave exactly one entry, dl.mp4, holding the same bytes as the source.
        if (files.size() != 1 || files[0].filename() != "dl.mp4")
            return {"", "success, but the folder does not hold exactly dl.mp4"};
        if (fileText(files[0]) != content)
            return {"", "success, but dl.mp4 differs from the source"};
        return {"complete", ""};
    }
    // Apart from 0, only status 1 is an allowed ending, and it must come with one of the two
    // messages.
    if (run.exitStatus != 1)
        return {"", "exit status " + std::to_string(run.exitStatus)};
    if (std::size_t at = run.output.find(incompleteText); at != std::string::npos) {
        std::string path = run.output.substr(at + incompleteText.size());
        // With no newline after the path, find gives npos and the whole rest of the output is
        // kept.
        path = path.substr(0, path.find('\n'));
        if (!fs::is_regular_file(path))
            return {"", "incomplete, but the named partial file is not there: " + path};
        return {"incomplete (reported)", ""};
    }
    if (run.output.find(noFileText) != std::string::npos) {
        if (!files.empty())
            return {"", "reported no file written, but the folder holds " +
                            files[0].filename().string()};
        return {"failed, no file (reported)", ""};
    }
    return {"", "exit status 1 without a failure message naming the file"};
}

void soakOne(const Options& options, int index, Tally& tally) {
    Download download = drawDownload(options, index);
    auto content = contentOf(download);
    testsupport::ScriptedServer server;
    // Without a ready server the tool is not run, and the download appears only among the
    // violations.
    if (!server.waitUntilReady()) {
        std::lock_guard guard(tally.lock);
        tally.violations.push_back("download " + std::to_string(index) + ": server not ready");
        return;
    }
    // The plan's seed differs from the one drawDownload uses for the same index, and at most 8
    // requests of the download meet a fault.
    soak::FaultPlan plan(options.seed * 7919 + static_cast<std::uint64_t>(index),
                         download.faultRate, 8, server, content, tally.faults);
    std::string target = "/soak/file" + std::to_string(index) + ".bin";
    // Every request for this download's target is answered with the plan's script.
    server.on(target, [&plan](const testsupport::RecordedRequest& request, int) {
        return plan.replyFor(request);
    });
    fs::path folder = options.work / std::to_string(index);
    // Clearing the folder first removes whatever an earlier run with the same work folder left in
    // it.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string log = (options.work / (std::to_string(index) + ".log")).string();
    // The tool writes into the download's own folder under the name dl with the drawn connection
    // and retry counts; the environment sets the test retry wait to 200 ms and makes the
    // sanitizers end with statuses 86 and 87, which judge refuses since only 0 and 1 pass.
    soak::ToolRun run =
        soak::runBounded(options.tool,
                         {"--url", "-q", "-d", folder.string(), "-o", "dl", "-n",
                          std::to_string(download.connections), "--retries",
                          std::to_string(download.retries), server.url(target)},
                         {"SWFDL_TEST_RETRY_WAIT_MS=200", "ASAN_OPTIONS=exitcode=86",
                          "UBSAN_OPTIONS=halt_on_error=1:exitcode=87"},
                         log, options.bound);
    auto [outcome, violation] = judge(run, folder, *content);

    // Everything below changes the shared tally, so it runs under the tally's lock.
    std::lock_guard guard(tally.lock);
    tally.bytes += download.size;
    tally.largest = std::max(tally.largest, download.size);
    if (run.took > tally.longest) {
        tally.longest = run.took;
        tally.longestIndex = index;
    }
    if (run.took >= 2s) {
        // 3000 ms of CPU over a 2000 ms run gives 1.5, printed as 150 %.
        double share = static_cast<double>(run.cpu.count()) / static_cast<double>(run.took.count());
        if (share > tally.busiestShare) {
            tally.busiestShare = share;
            tally.busiestIndex = index;
        }
    }
    // A clean outcome deletes its folder and log; a violation keeps both and names the log in its
    // report.
    if (violation.empty()) {
        ++tally.outcomes[outcome];
        fs::remove_all(folder);
        fs::remove(log);
        return;
    }
    ++tally.outcomes["violation"];
    char line[512];
    // Index and seed reproduce the download, and the other figures show what was drawn; snprintf
    // cuts the line at 511 characters.
    std::snprintf(line, sizeof line,
                  "download %d (seed %llu, %lld B, -n %d, --retries %d, fault rate %.2f): %s; "
                  "log %s",
                  index, static_cast<unsigned long long>(options.seed),
                  static_cast<long long>(download.size), download.connections, download.retries,
                  download.faultRate, violation.c_str(), log.c_str());
    tally.violations.emplace_back(line);
    std::printf("VIOLATION %s\n", line);
    std::fflush(stdout);
}

bool parseOptions(int argc, char** argv, Options& options) {
    // Arguments come in name-value pairs; an unknown name fails at once, and the final check
    // refuses a name left without a value or a missing --tool. A number that does not parse makes
    // stoi and its kin throw.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--tool")
            options.tool = value;
        else if (name == "--seed")
            options.seed = std::stoull(value);
        else if (name == "--downloads")
            options.downloads = std::stoi(value);
        else if (name == "--max-size")
            options.maxSize = std::stoll(value);
        else if (name == "--jobs")
            options.jobs = std::max(1, std::stoi(value));
        else if (name == "--bound")
            options.bound = std::chrono::seconds(std::stoi(value));
        else if (name == "--work")
            options.work = value;
        else
            return false;
    }
    return argc % 2 == 1 && !options.tool.empty();
}

// Called only after every worker has joined, so the tally is read without its lock.
void printFigures(const Options& options, Tally& tally, std::chrono::milliseconds took) {
    std::printf("\nseed %llu, %d downloads of 0..%lld B, %d at a time, bound %lld s, %lld s in "
                "all\n",
                static_cast<unsigned long long>(options.seed), options.downloads,
                static_cast<long long>(options.maxSize), options.jobs,
                static_cast<long long>(options.bound.count()),
                static_cast<long long>(took.count() / 1000));
    std::printf("sizes: %lld B in all, largest %lld B\n", static_cast<long long>(tally.bytes),
                static_cast<long long>(tally.largest));
    std::printf("outcomes:\n");
    // std::map gives the outcomes in name order.
    for (const auto& [outcome, count] : tally.outcomes)
        std::printf("  %-28s %d\n", outcome.c_str(), count);
    std::printf("longest run: %.1f s (download %d)\n", tally.longest.count() / 1000.0,
                tally.longestIndex);
    std::printf("busiest run of 2 s or more: CPU %.0f %% of wall time (download %d)\n",
                tally.busiestShare * 100, tally.busiestIndex);
    std::printf("faults injected:\n");
    for (int kind = 0; kind < soak::faultKindCount; ++kind)
        std::printf("  %-28s %ld\n",
                    std::string(soak::faultName(static_cast<soak::FaultKind>(kind))).c_str(),
                    tally.faults[kind].load());
    std::printf("violations: %zu\n", tally.violations.size());
    for (const std::string& violation : tally.violations)
        std::printf("  %s\n", violation.c_str());
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: swfdl_soak --tool PATH [--seed N] [--downloads N] "
                             "[--max-size BYTES] [--jobs N] [--bound SECONDS] [--work DIR]\n");
        return 2;
    }
    fs::create_directories(options.work);
    Tally tally;
    std::atomic<int> next{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int job = 0; job < options.jobs; ++job)
        workers.emplace_back([&] {
            // Each worker takes the next index from next++, so every index from 0 to downloads - 1
            // runs exactly once, in an order set by timing.
            for (int index; (index = next++) < options.downloads;)
                soakOne(options, index, tally);
        });
    for (std::thread& worker : workers)
        worker.join();
    printFigures(options, tally,
                 std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start));
    // Status 0 only with no violation and 1 otherwise; 2 is kept for bad usage.
    return tally.violations.empty() ? 0 : 1;
}
