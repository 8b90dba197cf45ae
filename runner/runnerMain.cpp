// runner/runnerMain.cpp: the `tandrel test` command line, the terminal's report and the exit
// status.
#include "runner/runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Turns the command line into options and paths, then carries a test run through to its exit
// status. readOptions parses and range-checks the arguments; runnerMain fills in defaults, loads
// and selects the cases, checks the firmware folder, has the cases run, prints the outcomes and
// writes the reports. Anything wrong before the run returns at once, so a bad option or case file
// starts no emulator. Help, --merge and --list also leave early. The limits and defaults quoted in
// this text are set elsewhere, in readOptions and runner.h, and have to be changed together with
// it.
constexpr const char* runnerUsage =
    "Usage: tandrel test [options] PATH...\n"
    "       tandrel test --merge OUT.xml IN.xml...\n"
    "Runs the test cases of TOML files (a PATH is a file or a folder searched for *.toml), each\n"
    "in an emulator process of its own on private copies of its images.\n"
    "\n"
    "  -j N, --jobs N       at most N cases at once (default: the processors)\n"
    "  --repeat N           run every case N times; a case whose results differ is flaky\n"
    "  --filter PATTERN     only the cases whose id (\"file/name[model]\") matches PATTERN\n"
    "                       (a shell pattern; without * ? [ any id that holds it)\n"
    "  --shard K/N          only every Nth case from the Kth (1 to N), for a CI matrix\n"
    "  --list               list the chosen cases and run none\n"
    "  --junit FILE         JUnit XML report (a suite per model)\n"
    "  --tap FILE           TAP report\n"
    "  --json FILE          JSON report\n"
    "  --summary FILE       Markdown summary, fit for a CI job summary\n"
    "  --artifacts DIR      keep what explains each failure (picture, screen text, state image,\n"
    "                       the last 200 instructions, logs) and the screenshots the card asked for\n"
    "  --rebaseline         write the reference picture and text of the cases that name one\n"
    "  --testcard N         the test card in slot N (2 to 4) for cases that name no slot\n"
    "  --timeout S          wall seconds a case may take (default 60; a case's timeout wins)\n"
    "  --firmware DIR       the folder with our free firmware and demo disk (default: run/\n"
    "                       beside the program, else the current folder)\n"
    "  --merge OUT IN...    join the JUnit files of several shards into OUT\n"
    "\n"
    "Exit status: 0 all passed, 2 a bad case file or option, 3 a case failed, 4 a report not written.\n";

// Accepts a whole decimal number within low to high and leaves `out` alone otherwise. "8x" fails
// because `end` stops at the x, and "" is refused by its own test, since strtol would give 0 for
// it.
bool parseCount(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The range is checked while the value is still a long, so the cast to int below cannot cut
    // it.
    if (text[0] == '\0' || *end != '\0' || errno != 0 || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

std::string programPath() {
    char path[PATH_MAX];
    // readlink writes no terminator; the byte held back here leaves room for the one added below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    path[length] = '\0';
    return path;
}

// Takes "run" beside the given program when it holds apple.rom, else the current folder. Only that
// one file is looked for here; firmwareIsThere later checks the full set.
std::string defaultFirmware(const std::string& program) {
    std::error_code error;
    const fs::path beside = fs::path(program).parent_path() / "run";
    if (fs::exists(beside / "apple.rom", error)) return beside.string();
    return fs::current_path(error).string();
}

// All six files must be present, whichever of them the chosen cases use. The error_code overload
// makes an unreadable folder count as absent instead of throwing.
bool firmwareIsThere(const std::string& folder) {
    std::error_code error;
    for (const char* name : {"apple.rom", "tandrel2e.rom", "disk.rom", "parallel.rom", "massstor.rom", "disk6a.dsk"})
        if (!fs::is_regular_file(fs::path(folder) / name, error)) return false;
    return true;
}

// The options whose value is kept as it is written.
struct NamedText {
    const char* name;
    // A pointer to member, so that one loop in readOptions can store any of these options without
    // a branch for each.
    std::string RunnerOptions::*field;
};
// readOptions goes through this table twice: to learn that an option takes a value, and to store
// it. A new plain text option needs a row here and a line in the usage text.
constexpr NamedText textOptions[] = {
    {"--filter", &RunnerOptions::filter},       {"--junit", &RunnerOptions::junit},
    {"--tap", &RunnerOptions::tap},             {"--json", &RunnerOptions::json},
    {"--summary", &RunnerOptions::summary},     {"--artifacts", &RunnerOptions::artifacts},
    {"--firmware", &RunnerOptions::firmware},   {"--emulator", &RunnerOptions::emulator},
};

// Returns false in every case, so that readOptions can report and fail in one statement.
bool bad(const char* option, const char* value, const char* what) {
    std::fprintf(stderr, "tandrel test: bad value for %s: \"%s\" is %s\n", option, value, what);
    return false;
}

// The options into `options` and the paths; false on anything wrong (said on standard error).
bool readOptions(int argc, char** argv, RunnerOptions& options, std::vector<std::string>& paths, bool& help,
                 std::vector<std::string>& merge) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Settled before anything is consumed: an option missing from both this list and
        // textOptions is taken for a flag, a path or an unknown option.
        bool takesValue = option == "-j" || option == "--jobs" || option == "--repeat" || option == "--shard" ||
                          option == "--testcard" || option == "--timeout";
        for (const NamedText& text : textOptions) takesValue = takesValue || option == text.name;
        if (option == "--help" || option == "-h") {
            // Ends the parsing, so arguments after --help are not checked; a bad one before it has
            // already failed.
            help = true;
            return true;
        }
        if (option == "--merge") {
            // Everything after --merge is a file name, even if it starts with a dash, so other
            // options have no effect after it. The first name is the output.
            merge.assign(argv + i + 1, argv + argc);
            if (merge.size() < 2) {
                std::fprintf(stderr, "tandrel test: --merge needs OUT.xml and at least one IN.xml\n");
                return false;
            }
            return true;
        }
        if (option == "--list") {
            options.list = true;
            continue;
        }
        if (option == "--rebaseline") {
            options.rebaseline = true;
            continue;
        }
        if (!takesValue) {
            // A lone "-" is one character long and so passes as a path.
            if (option.size() > 1 && option[0] == '-') {
                std::fprintf(stderr, "tandrel test: unknown option %s (see tandrel test --help)\n", option.c_str());
                return false;
            }
            paths.push_back(option);
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tandrel test: %s needs a value\n", option.c_str());
            return false;
        }
        // Moves on to the value, whatever it looks like; from here argv[i - 1] is the option as
        // typed, which the messages quote.
        const char* value = argv[++i];
        if (option == "-j" || option == "--jobs") {
            // The lower limit is 1, so 0 stays free to mean that no -j was given and the
            // processors decide.
            if (!parseCount(value, 1, 1024, options.jobs)) return bad(argv[i - 1], value, "not a number from 1 to 1024");
        } else if (option == "--repeat") {
            if (!parseCount(value, 1, 1000, options.repeat)) return bad(argv[i - 1], value, "not a number from 1 to 1000");
        } else if (option == "--testcard") {
            if (!parseCount(value, 2, 4, options.testcard)) return bad(argv[i - 1], value, "not a slot from 2 to 4");
        } else if (option == "--timeout") {
            char* end = nullptr;
            options.timeout = std::strtod(value, &end);
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too. An empty value gives 0 and fails the same test.
            if (*end != '\0' || !(options.timeout > 0 && options.timeout <= 86400))
                return bad(argv[i - 1], value, "not a number of seconds above 0");
        } else if (option == "--shard") {
            const char* slash = std::strchr(value, '/');
            int index = 0, count = 0;
            if (slash == nullptr || !parseCount(std::string(value, slash).c_str(), 1, 100000, index) ||
                !parseCount(slash + 1, 1, 100000, count) || index > count) {
                return bad(argv[i - 1], value, "not K/N with 1 <= K <= N");
            }
            // K counts from 1 on the command line and from 0 in the options: "2/3" becomes index 1
            // of 3.
            options.shardIndex = index - 1;
            options.shardCount = count;
        } else {
            for (const NamedText& text : textOptions)
                if (option == text.name) options.*text.field = value;
        }
    }
    return true;
}

}  // namespace

int runnerMain(int argc, char** argv) {
    RunnerOptions options;
    std::vector<std::string> paths, merge;
    bool help = false;
    if (!readOptions(argc, argv, options, paths, help, merge)) return runnerBadInput;
    if (help) {
        std::fputs(runnerUsage, stdout);
        return runnerAllPassed;
    }
    // `merge` is non-empty only after --merge, and readOptions has then made sure of at least two
    // names.
    if (!merge.empty()) return mergeJunit(merge.front(), std::vector<std::string>(merge.begin() + 1, merge.end()));
    if (paths.empty()) {
        std::fprintf(stderr, "tandrel test: no case file or folder named (see tandrel test --help)\n");
        return runnerBadInput;
    }
    if (options.emulator.empty()) options.emulator = programPath();
    // Must follow the line above: the firmware is looked for beside the emulator in use, which
    // --emulator may have set.
    if (options.firmware.empty()) options.firmware = defaultFirmware(options.emulator);
    std::error_code error;
    // Made absolute here so that the folders no longer depend on the current folder. An empty
    // artefacts option stays empty, which means none are kept.
    options.firmware = fs::absolute(options.firmware, error).string();
    if (!options.artifacts.empty()) options.artifacts = fs::absolute(options.artifacts, error).string();
    // Asks about standard error, not standard output, so redirecting the report alone leaves the
    // progress line on.
    options.progress = isatty(2) != 0;

    std::vector<TestCase> all;
    std::vector<ManifestError> errors;
    // One bad file stops the whole run; all errors collected are printed, so they can be mended
    // together.
    if (!collectCases(paths, all, errors)) {
        for (const ManifestError& problem : errors) std::fprintf(stderr, "%s\n", formatManifestError(problem).c_str());
        std::fprintf(stderr, "tandrel test: nothing was run\n");
        return runnerBadInput;
    }
    const std::vector<TestCase> cases = selectCases(all, options);
    // Comes before the firmware check, so listing works without the firmware folder.
    if (options.list) {
        for (const TestCase& test : cases) std::printf("%s\n", test.id.c_str());
        return runnerAllPassed;
    }
    if (!firmwareIsThere(options.firmware)) {
        std::fprintf(stderr, "tandrel test: our free firmware and demo disk are not in %s; name their folder "
                             "(build/run) with --firmware\n", options.firmware.c_str());
        return runnerBadInput;
    }
    if (!options.artifacts.empty()) {
        fs::create_directories(options.artifacts, error);
        if (error) {
            std::fprintf(stderr, "tandrel test: cannot make the artefacts folder %s: %s\n", options.artifacts.c_str(),
                         error.message().c_str());
            return runnerReportNotWritten;
        }
    }

    // A steady clock, so that a change of the system time cannot distort the total. With cases
    // running side by side this can be less than the sum of their own times.
    const auto started = std::chrono::steady_clock::now();
    const std::vector<CaseResult> results = runCases(cases, options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Indexed by Outcome, whose five values run from 0 in the order of the summary line below. A
    // new or moved outcome needs both the size and the printf arguments changed.
    size_t counts[5] = {};
    for (size_t i = 0; i < cases.size(); ++i) {
        // runCases gives one result per case, --repeat included, so the same index serves both
        // vectors.
        const CaseResult& result = results[i];
        ++counts[static_cast<int>(result.outcome)];
        if (result.outcome != Outcome::Passed) {
            std::printf("%s %s: %s (%s:%d)\n", result.outcome == Outcome::Flaky ? "FLAKY" : "FAIL", cases[i].id.c_str(),
                        result.reason.c_str(), cases[i].file.c_str(), cases[i].line);
            if (!result.artifacts.empty()) std::printf("  artefacts: %s\n", result.artifacts.c_str());
        } else if (result.rebaselined) {
            std::printf("REBASELINED %s\n", cases[i].id.c_str());
        }
    }
    std::printf("%zu cases: %zu passed, %zu failed, %zu errors, %zu timed out, %zu flaky (%.2f s)\n", cases.size(),
                counts[0], counts[1], counts[2], counts[3], counts[4], wall);

    int status = counts[0] == cases.size() ? runnerAllPassed : runnerSomeFailed;
    struct Report {
        // Refers to the string in `options`, which outlives the loop.
        const std::string& path;
        bool (*write)(const std::string&, const std::vector<TestCase>&, const std::vector<CaseResult>&);
    };
    for (const Report& report : {Report{options.junit, writeJunit}, Report{options.tap, writeTap},
                                 Report{options.json, writeJson}, Report{options.summary, writeSummary}}) {
        // An unnamed report is skipped, and a failed one does not keep the others from being
        // written.
        if (report.path.empty() || report.write(report.path, cases, results)) continue;
        std::fprintf(stderr, "tandrel test: cannot write the report %s\n", report.path.c_str());
        // Replaces even runnerSomeFailed: with failed cases and an unwritten report the status is
        // 4, not 3.
        status = runnerReportNotWritten;
    }
    std::fflush(stdout);
    return status;
}
