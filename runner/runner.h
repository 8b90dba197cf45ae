// runner/runner.h: `tandrel test`, a test runner for Apple II software. It reads cases from
// TOML files, runs each in an emulator process of its own on private copies of its images, and
// reports to the terminal and to JUnit, TAP, JSON and Markdown files. It drives the emulator
// only through its command line and the test control file, never through its modules.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Exit statuses of `tandrel test`.
constexpr int runnerAllPassed = 0;
constexpr int runnerBadInput = 2;       // a bad case file or option
constexpr int runnerSomeFailed = 3;
constexpr int runnerReportNotWritten = 4;

constexpr const char* runnerModels[] = {"ii", "iiplus", "iie", "iie-enhanced"};
constexpr uint32_t runnerDefaultFrames = 1800;   // about 30 emulated seconds
constexpr double runnerDefaultTimeout = 60.0;    // wall seconds
constexpr int runnerDriveCount = 4;              // d1 d2 h1 h2
constexpr const char* runnerDriveKeys[runnerDriveCount] = {"d1", "d2", "h1", "h2"};
constexpr const char* runnerDemoDisk = "demo";   // our demo disk, as a drive's value

struct MemoryBytes {
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
};

// One case for one model, as the file describes it; every path is absolute and was checked to
// lie in the case file's folder.
struct TestCase {
    std::string file;      // the case file as found
    int line = 0;          // of its [[case]] header
    std::string name;
    std::string id;        // "file stem/name[model]": what --filter, --list and the reports use
    std::string model;
    std::string rom;       // "" for our free firmware, else a file
    std::string diskRom;
    std::string timing;
    std::optional<int64_t> seed;
    std::string drives[runnerDriveCount];   // "", runnerDemoDisk or a file
    std::string keys;
    std::vector<std::string> keyFiles;   // what its {SNAP} and {TEXT} write, plain names
    std::string until;
    std::optional<uint16_t> untilPc;
    std::optional<MemoryBytes> untilMemory;
    uint32_t frames = runnerDefaultFrames;
    bool expectBudget = false;
    std::optional<double> timeout;
    int testcard = 0;      // 0: no card
    std::vector<std::string> expectText;
    std::vector<std::string> expectNoText;
    std::string expectScreen;       // a PNG file (may not exist yet: --rebaseline writes it)
    std::string expectScreenText;   // a text file of the whole screen
    std::vector<MemoryBytes> expectMemory;
    std::optional<int> expectExit;
    std::string expectDiskSha1[runnerDriveCount];
    std::string expectPrinter;
};

struct ManifestError {
    std::string file;
    int line = 0;
    std::string key;
    std::string message;
};

// Cases of one file, a model list made into one case per model. false when anything in it is
// wrong: then `errors` says what and `cases` gets nothing of it.
bool loadCaseFile(const std::string& path, std::vector<TestCase>& cases, std::vector<ManifestError>& errors);
// Files and folders (searched for *.toml, sorted by path) in the order given.
bool collectCases(const std::vector<std::string>& paths, std::vector<TestCase>& cases,
                  std::vector<ManifestError>& errors);
std::string formatManifestError(const ManifestError& error);

enum class Outcome : uint8_t { Passed, Failed, Error, TimedOut, Flaky };
const char* outcomeName(Outcome outcome);

struct Checkpoint {
    unsigned number;
    uint64_t cycle;
};

struct CaseResult {
    Outcome outcome = Outcome::Error;
    std::string reason;               // why it did not pass
    std::string output;               // what the program printed through the test card
    std::vector<Checkpoint> checkpoints;
    std::vector<std::string> screenshots;   // kept in the artefacts folder
    std::optional<int> exitCode;      // the test card's
    std::string end;                  // how the run ended: "until", "exit", "budget" ...
    uint64_t cycles = 0;
    double seconds = 0;               // wall time
    std::string artifacts;            // the folder its artefacts went to, or ""
    bool rebaselined = false;
};

struct RunnerOptions {
    std::string emulator;       // the emulator program (default: this program)
    std::string firmware;       // the folder with our free firmware and demo disk
    int jobs = 0;               // 0: the processors
    int repeat = 1;
    std::string filter;
    int shardIndex = 0, shardCount = 1;   // 0-based
    std::string junit, tap, json, summary, artifacts;
    bool rebaseline = false;
    bool list = false;
    int testcard = 0;           // --testcard N: the card for every case that names none
    double timeout = runnerDefaultTimeout;
    bool progress = true;       // the progress line, on a terminal
};

// Cases that --filter and --shard select, in order.
std::vector<TestCase> selectCases(const std::vector<TestCase>& cases, const RunnerOptions& options);
// Runs the cases, --repeat times each, at most `jobs` at a time; one result per case.
std::vector<CaseResult> runCases(const std::vector<TestCase>& cases, const RunnerOptions& options);

// The reports. false when the file cannot be written (the old file is then kept).
bool writeJunit(const std::string& path, const std::vector<TestCase>& cases, const std::vector<CaseResult>& results);
bool writeTap(const std::string& path, const std::vector<TestCase>& cases, const std::vector<CaseResult>& results);
bool writeJson(const std::string& path, const std::vector<TestCase>& cases, const std::vector<CaseResult>& results);
bool writeSummary(const std::string& path, const std::vector<TestCase>& cases, const std::vector<CaseResult>& results);
// Joins JUnit files that this runner wrote (one per shard) into one; suites of the same name
// become one. Returns a runner status; what went wrong is on standard error.
int mergeJunit(const std::string& out, const std::vector<std::string>& inputs);

// SHA-1 of a file as 40 lower-case hex digits, or "" when it cannot be read.
std::string sha1OfFile(const std::string& path);
std::string sha1Hex(const uint8_t* data, size_t size);

// `tandrel test ARGS...` (argv[0] is "test"). Returns the exit status.
int runnerMain(int argc, char** argv);
