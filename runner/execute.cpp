// runner/execute.cpp: one emulator process per case, at most --jobs at a time, each in a
// private folder of its own with copies of its images, and the verdict from what it left there.
#include "runner/runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runner/runnerInternal.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double terminateGraceSeconds = 2.0;   // after SIGTERM, before SIGKILL
// Copied into the folder of each run; a missing one fails the case before its process starts.
constexpr const char* firmwareFiles[] = {"disk.rom", "parallel.rom", "massstor.rom"};

// A copy that the emulator may change as it likes; the user's file is only read.
bool copyFile(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat info;
    // O_EXCL refuses a name already in the folder, so no copy can overwrite another.
    const int out = fstat(in, &info) == 0 ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
    bool good = out >= 0;
    off_t offset = 0;
    while (good && offset < info.st_size) {
        // sendfile may move fewer bytes than asked and advances `offset` itself, hence the loop. A
        // return of 0 means the source ended before its stated size, which counts as failure; an
        // empty source skips the loop and succeeds.
        const ssize_t sent = sendfile(out, in, &offset, static_cast<size_t>(info.st_size - offset));
        if (sent <= 0) good = false;
    }
    // A write error may only show on closing, so the result of close decides too.
    if (out >= 0 && close(out) != 0) good = false;
    close(in);
    return good;
}

std::string hexAddress(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned{address});
    return text;
}

// Two upper-case digits a byte with nothing between: 0A and FF give "0AFF". The control file and
// the comparison in judge both use this form, so a change here affects both.
std::string hexBytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[4];
    for (uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", unsigned{byte});
        text += pair;
    }
    return text;
}

// The slot of the test card, or 0 for none. A positive number in the case wins; a negative one
// asks for a card without choosing, and gets the option's slot or else 2; zero takes a card only
// if the options name a slot.
int cardSlot(const TestCase& test, const RunnerOptions& options) {
    if (test.testcard > 0) return test.testcard;
    if (test.testcard < 0 || options.testcard != 0) return options.testcard != 0 ? options.testcard : 2;
    return 0;
}

// Whether the emulator takes `option`, by its usage text, asked once: options that other builds
// have (the disk log, exact timing, a seed) are passed only to one that knows them.
bool emulatorHasOption(const std::string& emulator, const std::string& option) {
    static std::string usage;
    static std::string askedOf;   // the emulator the usage text is of
    if (askedOf != emulator) {
        // Set before asking, so an emulator that could not be asked is remembered with an empty
        // usage text and seems to have no options, rather than being started again each time.
        askedOf = emulator;
        usage.clear();
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        const pid_t child = fork();
        if (child == 0) {
            // The duplicate on descriptor 1 does not inherit O_CLOEXEC, so it survives execv while
            // both original pipe ends close.
            dup2(ends[1], 1);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, 2);
            char* const argv[] = {const_cast<char*>(emulator.c_str()), const_cast<char*>("--help"), nullptr};
            execv(emulator.c_str(), argv);
            _exit(127);
        }
        // While the parent held its own write end open, the read loop below would never see the
        // end of the text.
        close(ends[1]);
        char buffer[4096];
        ssize_t got = 0;
        while (child > 0 && (got = read(ends[0], buffer, sizeof buffer)) > 0) usage.append(buffer, static_cast<size_t>(got));
        close(ends[0]);
        int status = 0;
        // Waiting comes after reading to the end: a child blocked on a full pipe could not exit,
        // and both sides would hang.
        if (child > 0) waitpid(child, &status, 0);
    }
    const size_t at = usage.find(option);
    // The character after the match must not be a letter or digit, so "--seed" is not found in
    // "--seeds".
    return at != std::string::npos && (at + option.size() == usage.size() || !std::isalnum(static_cast<unsigned char>(usage[at + option.size()])));
}

}  // namespace

// Everything one run of a case needs, made before the process starts.
struct PreparedRun {
    std::string folder;
    std::vector<std::string> arguments;
    std::string driveCopies[runnerDriveCount];   // the private copies, by their names in `folder`
    bool diskLog = false;
};

namespace {

// Fills the folder and `run` for startProcess. On false, `problem` holds the reason, runCases
// records it as the result of that attempt, and no process is started; what was already copied
// goes when the root folder is removed.
bool prepareRun(const TestCase& test, const RunnerOptions& options, const std::string& folder, PreparedRun& run,
                std::string& problem) {
    run.folder = folder;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        problem = "cannot make the folder " + folder + ": " + error.message();
        return false;
    }
    const bool iie = test.model == "iie" || test.model == "iie-enhanced";
    // A ROM named by the case comes before the model's own. Either way the copy is called
    // apple.rom, so the source's name does not matter to the run.
    const std::string rom = !test.rom.empty() ? test.rom : options.firmware + (iie ? "/tandrel2e.rom" : "/apple.rom");
    // Copies, not links: whatever the run writes under these names (a {SNAP apple.rom}) must not
    // reach the firmware or the user's ROM.
    if (!copyFile(rom, folder + "/apple.rom")) {
        problem = "cannot use the ROM image " + rom;
        return false;
    }
    for (const char* name : firmwareFiles) {
        const std::string from = std::string(name) == "disk.rom" && !test.diskRom.empty() ? test.diskRom
                                                                                          : options.firmware + "/" + name;
        if (!copyFile(from, folder + "/" + name)) {
            problem = "cannot use the slot ROM " + from;
            return false;
        }
    }
    std::vector<std::string>& a = run.arguments;
    // The output names are relative because startProcess changes into the run's folder first; that
    // keeps parallel runs from writing over each other's files.
    a = {options.emulator, "--headless", "--q", "--nosaveini", "--frames", std::to_string(test.frames),
         "--text", "screen.txt", "--testcontrol", "control.txt"};
    for (int i = 0; i < runnerDriveCount; ++i) {
        if (test.drives[i].empty()) continue;
        const std::string from = test.drives[i] == runnerDemoDisk ? options.firmware + "/disk6a.dsk" : test.drives[i];
        // The drive's key in front keeps two drives apart when their images share a file name, and
        // gives each its own copy even of the same image.
        run.driveCopies[i] = std::string(runnerDriveKeys[i]) + "-" + fs::path(from).filename().string();
        if (!copyFile(from, folder + "/" + run.driveCopies[i])) {
            problem = std::string("cannot copy the ") + runnerDriveKeys[i] + " image " + from;
            return false;
        }
        a.push_back(std::string("--") + runnerDriveKeys[i]);
        a.push_back(run.driveCopies[i]);
    }
    // Without an image named, drive 1 stays empty: the folder holds no disk6a.dsk.
    if (!test.keys.empty()) a.insert(a.end(), {"--keys", test.keys});
    if (!test.until.empty()) a.insert(a.end(), {"--until", test.until});
    // The picture is needed for comparison or as an artefact; without either use it is not asked
    // for.
    if (!test.expectScreen.empty() || !options.artifacts.empty()) a.insert(a.end(), {"--snap", "screen.png"});
    // A case that asks for what this emulator cannot do is not run as if it had not asked.
    struct Wanted {
        bool asked;
        const char* option;
    };
    for (const Wanted& wanted : {Wanted{!test.timing.empty(), "--timing"}, Wanted{test.seed.has_value(), "--seed"}}) {
        if (wanted.asked && !emulatorHasOption(options.emulator, wanted.option)) {
            problem = std::string("the case asks for ") + wanted.option + ", which this emulator does not have";
            return false;
        }
    }
    // Slot 4 is the Mockingboard's by default, and two cards never share a slot: a case with
    // its test card there (no case names a Mockingboard slot) runs without the Mockingboard.
    if (cardSlot(test, options) == 4 && emulatorHasOption(options.emulator, "--mockingboard"))
        a.insert(a.end(), {"--mockingboard", "off"});
    if (!test.timing.empty()) a.insert(a.end(), {"--timing", test.timing});
    if (test.seed) a.insert(a.end(), {"--seed", std::to_string(*test.seed)});
    if (!options.artifacts.empty() && emulatorHasOption(options.emulator, "--disklog")) {
        a.insert(a.end(), {"--disklog", "disk.log"});
        run.diskLog = true;
    }

    std::ofstream control(folder + "/control.txt");
    // The log named here is what judge reads back for nearly all it knows of the run: output,
    // checkpoints, exit code, memory and how the run ended.
    control << "log result.log\n";
    if (const int slot = cardSlot(test, options)) control << "testcard " << slot << "\n";
    if (test.untilPc) control << "until_pc " << hexAddress(*test.untilPc) << "\n";
    if (test.untilMemory)
        control << "until_memory " << hexAddress(test.untilMemory->address) << " " << hexBytes(test.untilMemory->bytes) << "\n";
    for (const MemoryBytes& bytes : test.expectMemory) {
        char length[8];
        // The length is hexadecimal like the address: 16 bytes are written as "10".
        std::snprintf(length, sizeof length, "%X", unsigned(bytes.bytes.size()));
        control << "dump " << hexAddress(bytes.address) << " " << length << "\n";
    }
    // Only keepArtifacts has a use for these two, so they are left out when no artefacts folder is
    // given.
    if (!options.artifacts.empty()) control << "state failure.pgx\ntrace trace.txt\n";
    // Closing flushes the buffer, so the test after it also catches a write that failed only then.
    control.close();
    if (!control) {
        problem = "cannot write " + folder + "/control.txt";
        return false;
    }
    return true;
}

// What the run left in its folder, against what the case expects.
void judge(const TestCase& test, const PreparedRun& run, const RunnerOptions& options, int status, CaseResult& result) {
    auto fail = [&result](Outcome outcome, const std::string& why) {
        if (result.outcome == Outcome::Passed) {
            result.outcome = outcome;
            result.reason = why;
        }
    };
    const std::string folder = run.folder + "/";
    bool haveLog = false;
    const std::string log = readWhole(folder + "result.log", haveLog);
    std::istringstream lines(log);
    std::string line;
    std::map<uint16_t, std::string> memory;
    // Each line starts with a word that says what follows. Lines with other words are passed over
    // without an error.
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "print") {
            unsigned value = 0;
            words >> std::hex >> value;
            // Apple text: bit 7 set or not, and Return is a line end.
            value &= 0x7F;
            result.output.push_back(value == 0x0D ? '\n' : static_cast<char>(value));
        } else if (word == "checkpoint") {
            Checkpoint point{};
            words >> point.number >> point.cycle;
            result.checkpoints.push_back(point);
        } else if (word == "shot") {
            unsigned number = 0;
            std::string file;
            words >> number >> file;
            result.screenshots.push_back(file);
        } else if (word == "exit") {
            int code = 0;
            words >> code;
            result.exitCode = code;
        } else if (word == "memory") {
            std::string address, bytes;
            words >> address >> bytes;
            // Keyed by the number, not its spelling, so "300" and "0300" would name the same
            // entry. A second dump of one address replaces the first.
            memory[static_cast<uint16_t>(std::strtoul(address.c_str(), nullptr, 16))] = bytes;
        } else if (word == "end") {
            // Without this line `end` stays empty, which is taken below to mean that the emulator
            // stopped before its run was over.
            words >> result.end >> result.cycles;
        }
    }
    result.outcome = Outcome::Passed;
    if (WIFSIGNALED(status)) {
        fail(Outcome::Error, "the emulator was ended by signal " + std::to_string(WTERMSIG(status)));
    }
    // A process ended by a signal gets -1, so the next test returns and the reason about the
    // signal stands.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Statuses 0 and 3 go on to the checks, given a log with an end line. Any other status is an
    // Error, explained by the first line of stderr, and the files are not examined further.
    if (!haveLog || result.end.empty() || (code != 0 && code != 3)) {
        std::string said = readWhole(folder + "stderr.txt");
        said = said.substr(0, said.find('\n'));
        fail(Outcome::Error, "the emulator ended with status " + std::to_string(code) +
                                 (result.end.empty() ? " before its run was over" : "") + (said.empty() ? "" : ": " + said));
        return;
    }
    if (result.end == "budget" && !test.expectBudget) {
        // Typing that waited in vain for its {AWAIT} text is the likelier story: the emulator said which.
        const std::string said = readWhole(folder + "stderr.txt");
        const size_t waiting = said.find("Still waiting for the screen to show");
        fail(Outcome::Failed, "the budget of " + std::to_string(test.frames) + " frames ran out" +
                                  (test.until.empty() ? "" : " before the screen showed \"" + test.until + "\"") +
                                  (waiting == std::string::npos ? "" : "; " + said.substr(waiting, said.find('\n', waiting) - waiting)));
    }
    if (result.end == "signal") fail(Outcome::Error, "the emulator was stopped from outside");
    if (result.exitCode || test.expectExit) {
        // A code that was reported counts even if the case expects none: 5 then fails against the
        // default 0. No code at all is a failure only when the case names one.
        const int expected = test.expectExit.value_or(0);
        if (!result.exitCode) fail(Outcome::Failed, "the test card never reported an exit code");
        else if (*result.exitCode != expected)
            fail(Outcome::Failed, "the test card's exit code was " + std::to_string(*result.exitCode) + ", expected " +
                                      std::to_string(expected));
    }
    const std::string screen = readWhole(folder + "screen.txt");
    for (const std::string& text : test.expectText)
        if (screen.find(text) == std::string::npos) fail(Outcome::Failed, "the screen does not show \"" + text + "\"");
    for (const std::string& text : test.expectNoText)
        if (screen.find(text) != std::string::npos) fail(Outcome::Failed, "the screen shows \"" + text + "\"");
    if (!test.expectScreenText.empty()) {
        bool found = false;
        const std::string reference = readWhole(test.expectScreenText, found);
        if (options.rebaseline) {
            // A run that failed otherwise would make a wrong reference: it is left as it was.
            if (result.outcome != Outcome::Passed) return;
            if (!writeReference(test.expectScreenText, screen)) fail(Outcome::Error, "cannot write " + test.expectScreenText);
            result.rebaselined = true;
        } else if (!found) {
            fail(Outcome::Failed, "no reference text " + test.expectScreenText + " (--rebaseline writes it)");
        } else if (reference != screen) {
            fail(Outcome::Failed, "the screen text differs from " + test.expectScreenText);
        }
    }
    if (!test.expectScreen.empty()) {
        if (options.rebaseline) {
            if (result.outcome != Outcome::Passed) return;
            if (!writeReference(test.expectScreen, readWhole(folder + "screen.png")))
                fail(Outcome::Error, "cannot write " + test.expectScreen);
            result.rebaselined = true;
        } else {
            std::string why;
            if (!samePicture(test.expectScreen, folder + "screen.png", why))
                fail(Outcome::Failed, "the picture differs from " + test.expectScreen + ": " + why);
        }
    }
    for (const MemoryBytes& bytes : test.expectMemory) {
        const auto found = memory.find(bytes.address);
        // Compared as text, so the log must spell the bytes as hexBytes does: 01 and FF match only
        // "01FF". An address missing from the log fails as "nothing read".
        const std::string wanted = hexBytes(bytes.bytes);
        if (found == memory.end() || found->second != wanted)
            fail(Outcome::Failed, "memory at $" + hexAddress(bytes.address) + " holds " +
                                      (found == memory.end() ? std::string("nothing read") : found->second) + ", expected " + wanted);
    }
    for (int i = 0; i < runnerDriveCount; ++i) {
        if (test.expectDiskSha1[i].empty()) continue;
        // The digest is of the private copy after the run, so it shows what the emulator wrote to
        // the disk; the user's image plays no part.
        const std::string digest = sha1OfFile(folder + run.driveCopies[i]);
        if (digest != test.expectDiskSha1[i])
            fail(Outcome::Failed, std::string("the ") + runnerDriveKeys[i] + " image's SHA-1 is " + digest + ", expected " +
                                      test.expectDiskSha1[i]);
    }
    if (!test.expectPrinter.empty() && readWhole(folder + "tandrel.prn").find(test.expectPrinter) == std::string::npos)
        fail(Outcome::Failed, "the printer output does not hold \"" + test.expectPrinter + "\"");
}

// A file name from a case id: letters, digits, '-', '_' and '.' kept, the rest '_'.
std::string safeName(const std::string& id) {
    std::string name = id;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
    return name;
}

// The artefacts of a case: its screenshots always, and on failure what reopens and explains it.
void keepArtifacts(const TestCase& test, const std::string& folderName, const PreparedRun& run,
                   const RunnerOptions& options, CaseResult& result) {
    const bool failed = result.outcome != Outcome::Passed;
    if (options.artifacts.empty() || (!failed && result.screenshots.empty() && test.keyFiles.empty())) return;
    const std::string target = options.artifacts + "/" + folderName;
    std::error_code error;
    fs::create_directories(target, error);
    auto keep = [&](const std::string& name) {
        std::error_code ignored;
        if (fs::exists(run.folder + "/" + name, ignored))
            fs::copy_file(run.folder + "/" + name, target + "/" + name, fs::copy_options::overwrite_existing, ignored);
    };
    for (const std::string& shot : result.screenshots) keep(shot);
    for (const std::string& file : test.keyFiles) keep(file);
    if (failed) {
        for (const char* name : {"screen.png", "screen.txt", "failure.pgx", "trace.txt", "result.log", "stdout.txt",
                                 "stderr.txt", "tandrel.prn", "disk.log", "apple.rom", "disk.rom", "parallel.rom",
                                 "massstor.rom"})
            keep(name);
        for (const std::string& copy : run.driveCopies)
            if (!copy.empty()) keep(copy);   // the state image reopens them beside it
    }
    result.artifacts = target;
}

// What must be the same on every run of a case. A run stopped on its timeout got as far as the
// host let it, so only that it timed out counts.
std::string signature(const CaseResult& result) {
    if (result.outcome == Outcome::TimedOut) return outcomeName(result.outcome);
    std::ostringstream text;
    text << outcomeName(result.outcome) << '|' << result.reason << '|' << result.end << '|' << result.cycles << '|'
         << result.output << '|' << result.exitCode.value_or(-1);
    for (const Checkpoint& point : result.checkpoints) text << '|' << point.number << '@' << point.cycle;
    return text.str();
}

struct Job {
    size_t caseIndex;
    int attempt;
};

// One started process that has not been reaped. `deadline` is first the case's timeout, then the
// end of the grace after SIGTERM, so `terminated` tells which signal is due when it passes.
struct Running {
    pid_t pid;
    Job job;
    PreparedRun run;
    Clock::time_point started;
    Clock::time_point deadline;
    bool terminated;   // SIGTERM sent
    bool timedOut;     // on its timeout, not on an interruption
};

// The argument array and both paths are built before fork, as allocating memory in the child is
// not safe there. The array points into `run.arguments`, which must not change until the fork. A
// negative result means that no process was made.
pid_t startProcess(const PreparedRun& run, const sigset_t& mask) {
    std::vector<char*> argv;
    for (const std::string& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string out = run.folder + "/stdout.txt", err = run.folder + "/stderr.txt";
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: only calls that are safe between fork and exec.
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    const int input = open("/dev/null", O_RDONLY);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The statuses 126 and 127 are neither 0 nor 3, so judge reports a child that never became the
    // emulator as an Error.
    if (input < 0 || output < 0 || errors < 0 || chdir(run.folder.c_str()) != 0) _exit(126);
    dup2(input, 0);
    dup2(output, 1);
    dup2(errors, 2);
    // execv does not search PATH, and the folder has already changed, so a relative emulator path
    // would be looked up from the run's folder.
    execv(argv[0], argv.data());
    _exit(127);
}

void showProgress(const RunnerOptions& options, size_t done, size_t total, size_t failed) {
    if (!options.progress) return;
    // The carriage return goes back to the line's start, so each report overwrites the one before.
    std::fprintf(stderr, "\r[%zu/%zu] %zu failed ", done, total, failed);
    std::fflush(stderr);
}

}  // namespace

std::vector<TestCase> selectCases(const std::vector<TestCase>& cases, const RunnerOptions& options) {
    std::vector<TestCase> chosen;
    std::string pattern = options.filter;
    // A filter without wildcards matches anywhere in the id: "boot" becomes "*boot*".
    if (!pattern.empty() && pattern.find_first_of("*?[") == std::string::npos) pattern = "*" + pattern + "*";
    size_t index = 0;
    for (const TestCase& test : cases) {
        if (!pattern.empty() && fnmatch(pattern.c_str(), test.id.c_str(), 0) != 0) continue;
        // Only cases that pass the filter are counted, which spreads the matches evenly: with 3
        // shards, shard 1 takes matches 1, 4 and 7, counted from 0. `shardCount` must not be 0,
        // and an index outside 0 to shardCount - 1 selects nothing.
        if (index++ % static_cast<size_t>(options.shardCount) == static_cast<size_t>(options.shardIndex)) chosen.push_back(test);
    }
    return chosen;
}

// Starts processes up to the limit, sleeps until a signal or the nearest deadline, then reaps and
// judges those that ended, until no job is left. The attempts of each case are compared last, and
// the results keep the order of `cases`.
std::vector<CaseResult> runCases(const std::vector<TestCase>& cases, const RunnerOptions& options) {
    std::vector<CaseResult> results(cases.size());
    std::vector<std::vector<CaseResult>> attempts(cases.size());
    const int repeat = std::max(1, options.repeat);
    // Without a number given, one job for each processor online; sysconf's -1 on failure becomes
    // 1.
    const size_t jobs = static_cast<size_t>(options.jobs > 0 ? options.jobs : std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));

    char rootTemplate[] = "/tmp/tandrel-test-XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    std::string rootPattern = (tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : std::string("/tmp")) + "/tandrel-test-XXXXXX";
    // mkdtemp writes the chosen name into its argument, so it needs a changeable buffer with its
    // ending zero. `root` points into that buffer, which has to live as long as the folder is
    // used.
    std::vector<char> rootName(rootPattern.begin(), rootPattern.end());
    rootName.push_back('\0');
    const char* root = mkdtemp(rootName.data());
    // When TMPDIR names a place that cannot be used, /tmp is tried before giving up.
    if (root == nullptr) root = mkdtemp(rootTemplate);
    if (root == nullptr) {
        for (CaseResult& result : results) result.reason = "no private folder could be made for the runs";
        return results;
    }

    // SIGCHLD held, so that a child's end wakes the wait below and is never missed; SIGINT and
    // SIGTERM too, so that an interrupted run stops its processes and leaves no folder behind.
    sigset_t childSignal, previous;
    sigemptyset(&childSignal);
    for (int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&childSignal, signal);
    // Blocked before the first child starts, so a signal stays pending until sigtimedwait takes
    // it. `previous` is kept for the children and for the end of this function.
    sigprocmask(SIG_BLOCK, &childSignal, &previous);
    bool interrupted = false;

    // Each case's artefacts folder by its id; ids that differ only where a file name cannot
    // follow them ("a b" and "a_b") get a number after the second.
    std::vector<std::string> artifactFolders;
    std::map<std::string, int> folderUses;
    for (const TestCase& test : cases) {
        const std::string name = safeName(test.id);
        const int uses = folderUses[name]++;
        // The first use of a name keeps it plain; the second gets "-2", the third "-3".
        artifactFolders.push_back(uses == 0 ? name : name + "-" + std::to_string(uses + 1));
    }

    std::vector<Job> waiting;
    for (int attempt = 0; attempt < repeat; ++attempt)
        for (size_t i = 0; i < cases.size(); ++i) waiting.push_back({i, attempt});
    // Jobs are taken from the back, so reversing gives the order they were made in: every case
    // once, then the second attempts.
    std::reverse(waiting.begin(), waiting.end());
    std::vector<Running> running;
    size_t done = 0, failed = 0;
    const size_t total = waiting.size();

    // The order matters: judge and keepArtifacts read the folder that is removed afterwards.
    // Removing it at once limits the disk space to the runs in progress.
    auto finish = [&](Running& item, int status, bool timedOut) {
        const TestCase& test = cases[item.job.caseIndex];
        CaseResult result;
        result.seconds = std::chrono::duration<double>(Clock::now() - item.started).count();
        judge(test, item.run, options, status, result);
        if (timedOut) {
            char limit[32];
            std::snprintf(limit, sizeof limit, "%g", test.timeout.value_or(options.timeout));
            // Replaces whatever judge found, because a run cut short would otherwise be blamed on
            // a missing text or an unfinished log.
            result.outcome = Outcome::TimedOut;
            result.reason = std::string("timed out after ") + limit + " s of wall time";
        }
        // Only the first attempt leaves artefacts, so repeats do not overwrite its files.
        if (item.job.attempt == 0) keepArtifacts(test, artifactFolders[item.job.caseIndex], item.run, options, result);
        attempts[item.job.caseIndex].push_back(result);
        std::error_code ignored;
        fs::remove_all(item.run.folder, ignored);
        ++done;
        if (result.outcome != Outcome::Passed) ++failed;
        showProgress(options, done, total, failed);
    };

    while (!waiting.empty() || !running.empty()) {
        while (!interrupted && !waiting.empty() && running.size() < jobs) {
            const Job job = waiting.back();
            waiting.pop_back();
            const TestCase& test = cases[job.caseIndex];
            Running item{};
            item.job = job;
            std::string problem;
            const std::string folder = std::string(root) + "/" + std::to_string(job.caseIndex) + "-" + std::to_string(job.attempt);
            // The clock starts before the images are copied, so preparation counts towards the
            // timeout and the reported seconds.
            item.started = Clock::now();
            // The process is started only when preparation succeeded. An empty `problem` therefore
            // means that fork failed, and errno tells why.
            if (!prepareRun(test, options, folder, item.run, problem) || (item.pid = startProcess(item.run, previous)) < 0) {
                CaseResult result;
                result.reason = problem.empty() ? "the emulator could not be started: " + std::string(std::strerror(errno)) : problem;
                attempts[job.caseIndex].push_back(result);
                ++done;
                ++failed;
                continue;
            }
            const double seconds = test.timeout.value_or(options.timeout);
            item.deadline = item.started + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
            running.push_back(std::move(item));
        }
        if (running.empty()) break;   // only after an interruption: nothing more starts
        // Wait for a child's end, or the nearest deadline.
        Clock::time_point nearest = running.front().deadline;
        for (const Running& item : running) nearest = std::min(nearest, item.deadline);
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(nearest - Clock::now()).count();
        // With a deadline already past there is no wait, and the loop goes straight to reaping and
        // stopping.
        if (left > 0) {
            // Split into whole seconds and the rest: 2500000000 ns become 2 s and 500000000 ns.
            timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
            const int signal = sigtimedwait(&childSignal, nullptr, &wait);
            if ((signal == SIGINT || signal == SIGTERM || signal == SIGHUP) && !interrupted) {
                interrupted = true;
                std::fprintf(stderr, "\nInterrupted: the cases still running are stopped, no more are started\n");
                for (Running& item : running) {
                    kill(item.pid, SIGTERM);
                    // Marks SIGTERM as sent, so the next deadline brings SIGKILL. `timedOut` is
                    // left as it was: an interrupted case is not reported as one that ran too
                    // long.
                    item.terminated = true;
                    item.deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(terminateGraceSeconds * 1000));
                }
            }
        }
        const Clock::time_point now = Clock::now();
        // Every process is polled on each wake, since several children ending close together may
        // leave only one pending SIGCHLD.
        for (size_t i = 0; i < running.size();) {
            Running& item = running[i];
            int status = 0;
            const pid_t ended = waitpid(item.pid, &status, WNOHANG);
            if (ended == item.pid) {
                finish(item, status, item.timedOut);
                // The next entry moves into place i, so i is not advanced. `item` refers to the
                // erased slot and must not be used after this.
                running.erase(running.begin() + static_cast<long>(i));
                continue;
            }
            if (now >= item.deadline) {
                // SIGTERM first: the emulator then shuts down as usual and writes what it can.
                if (!item.terminated) {
                    kill(item.pid, SIGTERM);
                    item.terminated = true;
                    item.timedOut = true;
                    item.deadline = now + std::chrono::milliseconds(static_cast<int>(terminateGraceSeconds * 1000));
                } else {
                    kill(item.pid, SIGKILL);
                    // The far deadline stops the loop from sending SIGKILL again on each pass; the
                    // child's SIGCHLD ends the wait long before.
                    item.deadline = now + std::chrono::hours(1);   // reaped on the next wake
                }
            }
            ++i;
        }
    }
    // By now no child is left. An interruption taken by sigtimedwait is used up, so restoring the
    // mask does not deliver it again and the results are still returned.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (options.progress && total != 0) std::fprintf(stderr, "\n");
    std::error_code ignored;
    fs::remove_all(root, ignored);

    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<CaseResult>& tries = attempts[i];
        // Each job that was taken up left an entry, even one that failed to start, so an empty
        // list means the case was still waiting at the interruption.
        if (tries.empty()) {
            results[i].reason = "not run: the run was interrupted";
            continue;
        }
        results[i] = tries.front();
        for (const CaseResult& other : tries) {
            // All attempts are compared with the first one to finish, and the first difference
            // makes the case flaky. With a single attempt it meets only itself, and its result
            // stands.
            if (signature(other) != signature(tries.front())) {
                results[i].outcome = Outcome::Flaky;
                results[i].reason = "flaky: run " + std::to_string(repeat) + " times, the results differ (" +
                                    outcomeName(tries.front().outcome) + " then " + outcomeName(other.outcome) +
                                    (other.reason.empty() ? "" : ": " + other.reason) + ")";
                break;
            }
        }
    }
    return results;
}
