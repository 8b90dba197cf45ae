// tests/runner/runnerTest.cpp: `tandrel test` on small case files made here, run against the
// emulator this build made: manifest errors, outcomes in every report (each parsed back),
// images left as they were, selection, merge and rebaseline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "runner/runner.h"
#include "support/scratchDir.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given, so the line numbers the manifest tests expect do not
// depend on the host. The ASSERT leaves this helper alone: a file that cannot be opened marks the
// test as failed, but the caller carries on.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(static_cast<bool>(out)) << path;
}

// A file that cannot be opened reads as an empty string. The caller then notices: a search finds
// nothing, or the JSON parser throws.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// runnerMain with our emulator and firmware, as `tandrel test ARGS...`.
int runTests(std::vector<std::string> args, const std::string& emulator = TANDREL_BINARY) {
    // The shared options come first and the test's own after them. A test that adds "-j", "1"
    // therefore passes -j twice and counts on the later value taking effect.
    std::vector<std::string> all = {"test", "--emulator", emulator, "--firmware", TANDREL_RUN_DIR, "-j", "4"};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings held by all, so all must not grow or shrink once this loop has
    // begun. No null pointer follows the last entry, so the count is what bounds the array.
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    return runnerMain(static_cast<int>(argv.size()), argv.data());
}

// xmlGetProp hands back a copy that the caller has to free, or null when the attribute is absent.
// Absent and empty both come out as "", which then fails the count comparisons in parseJunit.
std::string attributeOf(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// The type test matters because libxml2 also lists the white space between elements as child
// nodes; those are text nodes and must be passed over.
bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// A JUnit file as "suite/case" -> "passed", "failure" or "error", with its well-formedness and
// its counts checked.
std::map<std::string, std::string> parseJunit(const std::string& path) {
    // The keys have three parts, suite name, classname and case name, as in
    // "iiplus/cases/passes[iiplus]". Two testcase elements with the same three parts would share
    // one entry, though both are still counted.
    std::map<std::string, std::string> outcomes;
    xmlDoc* document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    EXPECT_NE(document, nullptr) << path << " is not well-formed XML";
    // A function that returns a value cannot use ASSERT, so the check above records the failure
    // and this line stops before the null document is used.
    if (document == nullptr) return outcomes;
    xmlNode* root = xmlDocGetRootElement(document);
    EXPECT_TRUE(named(root, "testsuites"));
    size_t total = 0;
    for (xmlNode* suite = root->children; suite != nullptr; suite = suite->next) {
        if (!named(suite, "testsuite")) continue;
        size_t cases = 0;
        for (xmlNode* test = suite->children; test != nullptr; test = test->next) {
            if (!named(test, "testcase")) continue;
            ++cases;
            // A testcase with neither a failure nor an error child has passed; other children,
            // such as system-out, do not change the outcome.
            std::string outcome = "passed";
            for (xmlNode* part = test->children; part != nullptr; part = part->next) {
                if (named(part, "failure")) outcome = "failure";
                if (named(part, "error")) outcome = "error";
            }
            outcomes[attributeOf(suite, "name") + "/" + attributeOf(test, "classname") + "/" + attributeOf(test, "name")] = outcome;
        }
        // The suite states its own number of cases. It is compared as text with the elements
        // counted here, so a missing attribute fails too.
        EXPECT_EQ(attributeOf(suite, "tests"), std::to_string(cases));
        total += cases;
    }
    // The root's count has to be the sum over the suites: three cases in one and one in another
    // must read "4".
    EXPECT_EQ(attributeOf(root, "tests"), std::to_string(total));
    xmlFreeDoc(document);
    return outcomes;
}

// ---------------------------------------------------------------- manifest errors

struct BadManifest {
    const char* text;
    int line;
    // A value inside an inline table may have a dotted key, as expect_memory.bytes does; it is
    // empty when the error belongs to no key.
    const char* key;
    const char* message;   // a part of it
};

// Each row is a complete case file with the first error it must give. In the until_memory row two
// bytes from $BFFF would end at $C000, one past the last address accepted. A row with an empty
// message checks the line and key alone, since an empty string is found in any text.
const BadManifest badManifests[] = {
    {"[[case]]\nd1 = \"demo\"\ncolour = 1\n", 3, "colour", "unknown key"},
    {"[[case]]\nmodel = [\"iiplus\", \"c64\"]\n", 2, "model", "not one of"},
    {"[[case]]\nd1 = \"../outside.dsk\"\n", 2, "d1", "outside the case file's folder"},
    {"[[case]]\nh1 = \"/etc/hostname\"\n", 2, "h1", "absolute path"},
    {"[[case]]\nd2 = \"missing.dsk\"\n", 2, "d2", "does not exist"},
    {"[[case]]\nd1 = \"escape.dsk\"\n", 2, "d1", "outside the case file's folder"},   // a link out
    {"[[case]]\nrom = \"sub\"\n", 2, "rom", "not a plain file"},
    {"[[case]]\nkeys = \"{NOPE}\"\n", 2, "keys", "unknown {name}"},
    {"[[case]]\nkeys = \"{SNAP /tmp/x.png}\"\n", 2, "keys", "plain file name"},
    {"[[case]]\nkeys = \"A{{TEXT ok}{text ../x.txt}\"\n", 2, "keys", "plain file name"},
    {"[[case]]\nkeys = \"{WAIT 5}{alt-F10}\"\n", 2, "keys", "main menu"},
    {"[[case]]\n\nframes = -1\n", 3, "frames", "whole number"},
    {"[[case]]\nuntil_pc = \"$1G00\"\n", 2, "until_pc", "address"},
    {"[[case]]\nuntil_memory = { address = 0xBFFF, bytes = [1, 2] }\n", 2, "until_memory", "past $BFFF"},
    {"[[case]]\nexpect_memory = { address = 0x300, bytes = [256] }\n", 2, "expect_memory.bytes", "0 to 255"},
    {"[[case]]\nd1 = \"demo\"\nexpect_disk_sha1 = \"abc\"\n", 3, "expect_disk_sha1", "40 hex digits"},
    {"[[case]]\nexpect_disk_sha1 = { d2 = \"0000000000000000000000000000000000000000\" }\n", 1, "expect_disk_sha1",
     "no image in d2"},
    {"[[case]]\ntestcard = 6\n", 2, "testcard", "from 2 to 4"},
    {"[[case]]\ntimeout = 0\n", 2, "timeout", "seconds"},
    {"[[case]]\ntiming = \"fast\"\n", 2, "timing", "exact"},
    {"[[case]]\nname = \"twice\"\n[[case]]\nname = \"twice\"\n", 3, "name", "names two cases"},
    {"frames = 10\n[[case]]\n", 1, "frames", "[[case]]"},
    {"[[case]]\nuntil = \"unclosed\n", 2, "", ""},   // a TOML syntax error, with its line
    {"# nothing here\n", 1, "", "no [[case]]"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadManifest. Without it a failing row would be printed as raw bytes.
void PrintTo(const BadManifest& bad, std::ostream* out) {
    *out << "line " << bad.line << " key \"" << bad.key << "\": " << bad.message;
}

// Holds no state; it exists so that TEST_P has a parameter type and INSTANTIATE_TEST_SUITE_P a
// suite name to attach the table to.
class ManifestErrors : public ::testing::TestWithParam<BadManifest> {};

// Runs each bad file twice: through loadCaseFile, to look at the error itself, and through
// runTests, to see the exit status and that no report appears.
TEST_P(ManifestErrors, NameFileLineAndKeyAndRunNothing) {
    const BadManifest& bad = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // The rom row names this folder: it exists and lies inside the scratch folder, so what is left
    // to object to is that it is not a plain file.
    fs::create_directory(dir.file("sub"));
    writeText(dir.root() + "/../tandrel-runner-outside.dsk", "x");
    // The name escape.dsk has no ".." and no leading slash, so the row can be refused only by
    // following the link to where it leads.
    fs::create_symlink("/etc/hostname", dir.file("escape.dsk"));
    const std::string path = dir.file("bad.toml");
    writeText(path, bad.text);
    std::vector<TestCase> cases;
    std::vector<ManifestError> errors;
    EXPECT_FALSE(loadCaseFile(path, cases, errors));
    // A file with an error must add no case, not even those that were read before the error was
    // met.
    EXPECT_TRUE(cases.empty());
    // This has to be an ASSERT, since front() on an empty vector is undefined.
    ASSERT_FALSE(errors.empty());
    const ManifestError& first = errors.front();
    EXPECT_EQ(first.file, path);
    EXPECT_EQ(first.line, bad.line) << formatManifestError(first);
    EXPECT_EQ(first.key, bad.key) << formatManifestError(first);
    EXPECT_NE(first.message.find(bad.message), std::string::npos) << formatManifestError(first);
    // Nothing runs, and the status says why: no report is even started.
    EXPECT_EQ(runTests({"--junit", dir.file("out.xml"), path}), runnerBadInput);
    EXPECT_FALSE(dir.exists("out.xml"));
    fs::remove(dir.root() + "/../tandrel-runner-outside.dsk");
}

// The index keeps the test names unique, as several rows share a key such as keys or d1.
// GoogleTest takes only letters, digits and underscores, so row 14 turns from
// "14_expect_memory.bytes" into "14_expect_memory_bytes".
INSTANTIATE_TEST_SUITE_P(Table, ManifestErrors, ::testing::ValuesIn(badManifests),
                         [](const ::testing::TestParamInfo<BadManifest>& row) {
                             std::string name = std::to_string(row.index) + "_" + row.param.key;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// An id is the file's stem, the case's name and the model in brackets. The test fixes the defaults
// too: a case without a name is numbered within its file, one without a model runs on iiplus, and
// a model listed twice gives one case.
TEST(Manifest, ModelListGivesOneCasePerModelAndFoldersAreSearched) {
    ScratchDir dir;
    fs::create_directories(dir.file("deeper"));
    // "ii" stands in the list twice, yet x has to give two cases and not three.
    writeText(dir.file("b.toml"), "[[case]]\nname = \"x\"\nmodel = [\"ii\", \"iie\", \"ii\"]\nframes = 5\n");
    writeText(dir.file("deeper/a.toml"), "[[case]]\nframes = 5\n[[case]]\nname = \"y\"\n");
    writeText(dir.file("notes.txt"), "not a case");
    std::vector<TestCase> cases;
    std::vector<ManifestError> errors;
    ASSERT_TRUE(collectCases({dir.root()}, cases, errors));
    std::vector<std::string> ids;
    for (const TestCase& test : cases) ids.push_back(test.id);
    // The order is part of the check, because sharding deals by position. b.toml comes before
    // deeper/a.toml, although the stem a sorts before b.
    EXPECT_EQ(ids, (std::vector<std::string>{"b/x[ii]", "b/x[iie]", "a/case 1[iiplus]", "a/y[iiplus]"}));
    // Index 2 is the unnamed case with its own frames and index 3 is y, which sets none and so
    // gets the default.
    EXPECT_EQ(cases[2].frames, 5u);
    EXPECT_EQ(cases[3].frames, runnerDefaultFrames);
}

// ---------------------------------------------------------------- selection

TEST(Selection, FilterThenShardSplitsTheCasesWithoutOverlap) {
    std::vector<TestCase> cases(7);
    // Number 3 alone gets the "other/" prefix, so the filter rows have one id in the middle to
    // leave out or to pick.
    for (size_t i = 0; i < cases.size(); ++i) cases[i].id = (i == 3 ? "other/" : "demo/") + std::to_string(i) + "[iiplus]";
    struct Row {
        std::string filter;
        int index, count;
        std::vector<std::string> ids;
    };
    // Shard i of n takes positions i, i+n, i+2n and so on of the filtered list, counted from 0.
    // The filter "demo" leaves 0, 1, 2, 4, 5, 6, of which shard 1 of 2 gets 1, 4 and 6. Sharding
    // before filtering would give 1 and 5 instead.
    const Row rows[] = {
        {"", 0, 1, {"demo/0[iiplus]", "demo/1[iiplus]", "demo/2[iiplus]", "other/3[iiplus]", "demo/4[iiplus]",
                    "demo/5[iiplus]", "demo/6[iiplus]"}},
        {"", 0, 3, {"demo/0[iiplus]", "other/3[iiplus]", "demo/6[iiplus]"}},
        {"", 2, 3, {"demo/2[iiplus]", "demo/5[iiplus]"}},
        {"demo", 1, 2, {"demo/1[iiplus]", "demo/4[iiplus]", "demo/6[iiplus]"}},
        {"other/*", 0, 1, {"other/3[iiplus]"}},
        {"*[iie]", 0, 1, {}},
    };
    for (const Row& row : rows) {
        RunnerOptions options;
        options.filter = row.filter;
        // Zero-based here, while the command line counts from 1: --shard 2/2 means index 1 with
        // count 2.
        options.shardIndex = row.index;
        options.shardCount = row.count;
        std::vector<std::string> ids;
        for (const TestCase& test : selectCases(cases, options)) ids.push_back(test.id);
        EXPECT_EQ(ids, row.ids) << row.filter << " " << row.index << "/" << row.count;
    }
}

// ---------------------------------------------------------------- outcomes in every report

TEST(Runner, PassingFailingAndTimedOutCasesInJunitTapAndJson) {
    ScratchDir dir;
    // The disk is copied next to the case file because images must lie in that folder, and so that
    // its contents and time stamp can be compared after the run.
    const std::string image = dir.write("boot.dsk", readFile(std::string(TANDREL_RUN_DIR) + "/disk6a.dsk"));
    struct stat before{};
    ASSERT_EQ(stat(image.c_str(), &before), 0);
    const std::string sha = sha1OfFile(image);
    // Five cases, each with its own ending: a pass, a failed text check, a budget that runs out, a
    // budget that is expected to, and a run stopped by the clock. The text <NOT & THERE> holds
    // characters that XML must escape. At 60 frames a second, 4000000000 frames are about two
    // years of emulated time, so the last case meets its timeout of 0.2 seconds first.
    writeText(dir.file("cases.toml"),
              "[[case]]\nname = \"passes\"\nd1 = \"boot.dsk\"\nuntil = \"PRESS A KEY\"\nframes = 600\n"
              "expect_text = \"TANDREL DEMONSTRATION DISK\"\nexpect_disk_sha1 = \"" + sha + "\"\n"
              "[[case]]\nname = \"wrong text\"\nd1 = \"boot.dsk\"\nuntil = \"PRESS A KEY\"\nframes = 600\n"
              "expect_text = \"<NOT & THERE>\"\n"
              "[[case]]\nname = \"budget\"\nd1 = \"boot.dsk\"\nkeys = \"{AWAIT NOR THIS}X\"\nuntil = \"NEVER SHOWN\"\n"
              "frames = 60\n"
              "[[case]]\nname = \"budget expected\"\nframes = 60\nexpect_budget = true\n"
              "[[case]]\nname = \"hangs\"\nmodel = \"iie-enhanced\"\nd1 = \"boot.dsk\"\nuntil = \"NEVER\"\n"
              "frames = 4000000000\ntimeout = 0.2\n");
    // All the reports come from a single run, so they must tell the same story about the same five
    // results.
    EXPECT_EQ(runTests({"--junit", dir.file("r.xml"), "--tap", dir.file("r.tap"), "--json", dir.file("r.json"),
                        "--summary", dir.file("r.md"), "--artifacts", dir.file("art"), dir.file("cases.toml")}),
              runnerSomeFailed);

    const std::map<std::string, std::string> junit = parseJunit(dir.file("r.xml"));
    // Suites are grouped by model, so the enhanced IIe case has a suite to itself. A run that
    // timed out is an error here, while a check that did not hold is a failure.
    const std::map<std::string, std::string> expected = {
        {"iiplus/cases/passes[iiplus]", "passed"},
        {"iiplus/cases/wrong text[iiplus]", "failure"},
        {"iiplus/cases/budget[iiplus]", "failure"},
        {"iiplus/cases/budget expected[iiplus]", "passed"},
        {"iie-enhanced/cases/hangs[iie-enhanced]", "error"},
    };
    EXPECT_EQ(junit, expected);

    const nlohmann::json json = nlohmann::json::parse(readText(dir.file("r.json")));
    std::map<std::string, std::string> fromJson;
    for (const auto& one : json["cases"]) fromJson[one["id"]] = one["outcome"];
    EXPECT_EQ(fromJson, (std::map<std::string, std::string>{{"cases/passes[iiplus]", "passed"},
                                                            {"cases/wrong text[iiplus]", "failed"},
                                                            {"cases/budget[iiplus]", "failed"},
                                                            {"cases/budget expected[iiplus]", "passed"},
                                                            {"cases/hangs[iie-enhanced]", "timed out"}}));
    // The summary's failed figure takes in the timed-out case: two failed and one timed out make
    // 3.
    EXPECT_EQ(json["summary"]["failed"], 3);
    for (const auto& one : json["cases"]) {
        // The parser has undone any escaping, so the reason must match the plain text, with its <,
        // & and quotes.
        if (one["id"] == "cases/wrong text[iiplus]") {
            EXPECT_EQ(one["reason"], "the screen does not show \"<NOT & THERE>\"");
        }
        if (one["id"] == "cases/budget[iiplus]") {
            // Two waits were open when the 60 frames ran out: the until text, and the {AWAIT NOR
            // THIS} in keys. The reason has to name both, with the until text first.
            EXPECT_EQ(one["end"], "budget");
            EXPECT_EQ(one["reason"], "the budget of 60 frames ran out before the screen showed \"NEVER SHOWN\"; "
                                     "Still waiting for the screen to show \"NOR THIS\" when the run ended");
        }
    }

    // TAP: the plan, then one line per case in order, failures with their YAML block.
    std::istringstream tap(readText(dir.file("r.tap")));
    std::vector<std::string> lines;
    // rfind with position 0 succeeds only at the start of the line. This keeps the plan and the
    // result lines and drops the indented YAML lines between them.
    for (std::string line; std::getline(tap, line);)
        if (line.rfind("ok", 0) == 0 || line.rfind("not ok", 0) == 0 || line.rfind("1..", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"1..5", "ok 1 - cases/passes[iiplus]", "not ok 2 - cases/wrong text[iiplus]",
                                               "not ok 3 - cases/budget[iiplus]", "ok 4 - cases/budget expected[iiplus]",
                                               "not ok 5 - cases/hangs[iie-enhanced]"}));
    // In the file the quotes inside the message carry a backslash, as YAML's double-quoted strings
    // need; the C++ literal then escapes both once more.
    EXPECT_NE(readText(dir.file("r.tap")).find("  message: \"the screen does not show \\\"<NOT & THERE>\\\"\""),
              std::string::npos);
    EXPECT_NE(readText(dir.file("r.md")).find("| `cases/budget[iiplus]` | failed |"), std::string::npos);

    // The failures' artefacts: what reopens and explains them.
    for (const char* name : {"screen.png", "screen.txt", "failure.pgx", "trace.txt", "d1-boot.dsk"})
        EXPECT_TRUE(fs::exists(dir.file(std::string("art/cases_wrong_text_iiplus_/") + name))) << name;
    // Folder names are ids with the slash, spaces and brackets turned into underscores:
    // "cases/passes[iiplus]" would be cases_passes_iiplus_. A passed case must leave no such
    // folder.
    EXPECT_FALSE(fs::exists(dir.file("art/cases_passes_iiplus_")));
    EXPECT_EQ(readText(dir.file("art/cases_wrong_text_iiplus_/failure.pgx")).substr(0, 4), "TNDR");
    const std::string trace = readText(dir.file("art/cases_budget_iiplus_/trace.txt"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 201);

    // The user's image is only ever read.
    struct stat after{};
    ASSERT_EQ(stat(image.c_str(), &after), 0);
    EXPECT_EQ(sha1OfFile(image), sha);
    // The digest alone would miss a rewrite with the same bytes, so the modification time must
    // match as well, down to the nanosecond.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(Runner, ResultsDifferingBetweenRepeatsAreFlaky) {
    // A stand-in for the emulator that ends a little later on every run.
    ScratchDir dir;
    const std::string fake = dir.file("fakeEmulator");
    // The script reads n from the counter file, stores n + 1 and reports an end at cycle n, so
    // three runs end at 0, 1 and 2. It writes result.log in the folder it was started in.
    writeText(fake, "#!/bin/sh\nn=$(cat \"$TANDREL_FAKE_COUNTER\" 2>/dev/null || echo 0)\n"
                    "echo $((n + 1)) > \"$TANDREL_FAKE_COUNTER\"\nprintf 'start 0\\nend budget %s\\n' \"$n\" > result.log\n");
    // A freshly written file has no execute permission, and without it the runner could not start
    // the script.
    fs::permissions(fake, fs::perms::owner_all);
    // The script inherits the variable from this process, which is how it finds the one counter
    // shared by its runs.
    setenv("TANDREL_FAKE_COUNTER", dir.file("counter").c_str(), 1);
    // With expect_budget each run would pass taken alone; what makes the case flaky is that the
    // ends differ.
    writeText(dir.file("f.toml"), "[[case]]\nname = \"moves\"\nexpect_budget = true\n");
    // One job at a time, or two scripts could read the same n and the counter would not reach 3.
    EXPECT_EQ(runTests({"-j", "1", "--repeat", "3", "--json", dir.file("f.json"), dir.file("f.toml")}, fake), runnerSomeFailed);
    const nlohmann::json json = nlohmann::json::parse(readText(dir.file("f.json")));
    EXPECT_EQ(json["cases"][0]["outcome"], "flaky");
    // Exactly three starts. The script does not treat --help specially, so even a query for the
    // usage text would have raised the count.
    EXPECT_EQ(readText(dir.file("counter")), "3\n");
    unsetenv("TANDREL_FAKE_COUNTER");
}

// The shipped examples run three times over; a result that changed between repeats would show as
// flaky and fail here, even if each run met its checks.
TEST(Runner, RepeatedRunsOfTheExamplesAgree) {
    ScratchDir dir;
    EXPECT_EQ(runTests({"--repeat", "3", "--json", dir.file("e.json"), TANDREL_EXAMPLES_DIR}), runnerAllPassed);
    const nlohmann::json json = nlohmann::json::parse(readText(dir.file("e.json")));
    for (const auto& one : json["cases"]) EXPECT_EQ(one["outcome"], "passed") << one["id"] << ": " << one["reason"];
}

TEST(Runner, TheTestCardsOutputCheckpointsAndExitCodeAreReported) {
    ScratchDir dir;
    fs::copy_file(std::string(TANDREL_EXAMPLES_DIR) + "/cardTest.dsk", dir.file("card.dsk"));
    // The same disk is run with the card and without it. The first case asks for exit code 3 while
    // the program ends with 0, so its failure shows that the code is compared. The second has to
    // see its budget out and show a question mark.
    writeText(dir.file("c.toml"), "[[case]]\nname = \"wrong code\"\nd1 = \"card.dsk\"\ntestcard = 2\nframes = 600\n"
                                  "expect_exit = 3\n"
                                  "[[case]]\nname = \"no card\"\nd1 = \"card.dsk\"\nframes = 300\nexpect_budget = true\n"
                                  "expect_text = \"?\"\n");
    EXPECT_EQ(runTests({"--junit", dir.file("c.xml"), "--json", dir.file("c.json"), dir.file("c.toml")}), runnerSomeFailed);
    const nlohmann::json json = nlohmann::json::parse(readText(dir.file("c.json")));
    const auto& wrong = json["cases"][0];
    EXPECT_EQ(wrong["outcome"], "failed");
    EXPECT_EQ(wrong["reason"], "the test card's exit code was 0, expected 3");
    EXPECT_EQ(wrong["output"], "HELLO FROM THE APPLE\n");
    // An ASSERT, because the lines below index both checkpoints.
    ASSERT_EQ(wrong["checkpoints"].size(), 2u);
    EXPECT_EQ(wrong["checkpoints"][0]["number"], 1);
    // Read as 64-bit integers so that the cycles are compared as numbers; the second checkpoint
    // has to come strictly later.
    EXPECT_LT(wrong["checkpoints"][0]["cycle"].get<uint64_t>(), wrong["checkpoints"][1]["cycle"].get<uint64_t>());
    EXPECT_EQ(json["cases"][1]["outcome"], "passed") << json["cases"][1]["reason"];
    const std::string xml = readText(dir.file("c.xml"));
    // In JUnit the card's output and its checkpoints share one system-out element, output first.
    EXPECT_NE(xml.find("<system-out>HELLO FROM THE APPLE\ncheckpoint 1 at cycle "), std::string::npos);
}

// Options of other builds are passed on only to an emulator whose usage text has them; a case
// that asks for one from an emulator without it is an error, not a pass on other terms.
TEST(Runner, TimingAndSeedArePassedOnOnlyToAnEmulatorThatHasThem) {
    ScratchDir dir;
    auto fakeEmulator = [&dir](const std::string& name, const std::string& usage) {
        const std::string path = dir.file(name);
        // The branch for --help exits before the echo that logs arguments, so the log records real
        // runs and not queries for the usage text.
        writeText(path, "#!/bin/sh\nif [ \"$1\" = --help ]; then echo '" + usage + "'; exit 0; fi\n"
                        "echo \"$@\" >> \"$TANDREL_FAKE_ARGUMENTS\"\nprintf 'start 0\\nend budget 5\\n' > result.log\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    };
    setenv("TANDREL_FAKE_ARGUMENTS", dir.file("arguments").c_str(), 1);
    writeText(dir.file("t.toml"), "[[case]]\nname = \"exact\"\ntiming = \"exact\"\nseed = 7\nexpect_budget = true\n");
    // The usage text "--frames N" mentions neither --timing nor --seed, so the case cannot be run
    // on the terms it asks for.
    EXPECT_EQ(runTests({"--json", dir.file("old.json"), dir.file("t.toml")}, fakeEmulator("old", "--frames N")),
              runnerSomeFailed);
    const nlohmann::json old = nlohmann::json::parse(readText(dir.file("old.json")));
    EXPECT_EQ(old["cases"][0]["outcome"], "error");
    EXPECT_EQ(old["cases"][0]["reason"], "the case asks for --timing, which this emulator does not have");
    EXPECT_FALSE(dir.exists("arguments"));   // nothing was started
    EXPECT_EQ(runTests({dir.file("t.toml")}, fakeEmulator("new", "--timing exact|classic --seed N")), runnerAllPassed);
    // Both options must arrive with the case's own values, side by side and in this order.
    EXPECT_NE(dir.readText("arguments").find(" --timing exact --seed 7"), std::string::npos) << dir.readText("arguments");
    unsetenv("TANDREL_FAKE_ARGUMENTS");
}

// The Mockingboard holds slot 4 unless told otherwise: a case with its test card there runs
// with the Mockingboard taken out, and one in another slot keeps it.
TEST(Runner, ATestCardInSlotFourTakesTheMockingboardOut) {
    ScratchDir dir;
    writeText(dir.file("s.toml"), "[[case]]\nname = \"four\"\ntestcard = 4\nframes = 2\nexpect_budget = true\n"
                                  "[[case]]\nname = \"two\"\ntestcard = 2\nframes = 2\nexpect_budget = true\n");
    // The real emulator comes first, to show that both slots work; the fake after it shows which
    // arguments were passed to get there.
    EXPECT_EQ(runTests({"--json", dir.file("s.json"), dir.file("s.toml")}), runnerAllPassed);
    const nlohmann::json json = nlohmann::json::parse(readText(dir.file("s.json")));
    for (const auto& one : json["cases"]) EXPECT_EQ(one["outcome"], "passed") << one["id"] << ": " << one["reason"];
    const std::string fake = dir.file("fake");
    writeText(fake, "#!/bin/sh\nif [ \"$1\" = --help ]; then echo '--mockingboard N'; exit 0; fi\n"
                    "echo \"$@\" >> \"$TANDREL_FAKE_ARGUMENTS\"\nprintf 'start 0\\nend budget 5\\n' > result.log\n");
    fs::permissions(fake, fs::perms::owner_all);
    setenv("TANDREL_FAKE_ARGUMENTS", dir.file("arguments").c_str(), 1);
    // With one job the log lines follow the order of the cases, which the checks below rely on:
    // slot 4 first, then slot 2.
    EXPECT_EQ(runTests({"-j", "1", dir.file("s.toml")}, fake), runnerAllPassed);
    unsetenv("TANDREL_FAKE_ARGUMENTS");
    const std::string arguments = dir.readText("arguments");
    const std::string first = arguments.substr(0, arguments.find('\n'));
    EXPECT_NE(first.find(" --mockingboard off"), std::string::npos) << arguments;
    // The search starts at the end of the first line, so it looks at the slot 2 run alone, where
    // the option must not appear in any form.
    EXPECT_EQ(arguments.find(" --mockingboard", first.size()), std::string::npos) << arguments;
    // --testcard 4 puts every case that names no slot there, with the same care
    writeText(dir.file("n.toml"), "[[case]]\nname = \"any\"\nframes = 2\nexpect_budget = true\n");
    EXPECT_EQ(runTests({"--testcard", "4", "--json", dir.file("n.json"), dir.file("n.toml")}), runnerAllPassed);
    // From here on this variable hides the helper function called named.
    const nlohmann::json named = nlohmann::json::parse(readText(dir.file("n.json")));
    EXPECT_EQ(named["cases"][0]["outcome"], "passed") << named["cases"][0]["reason"];
}

// The two models make l/a[ii] and l/a[iie], and shard 2/2 holds the second. The exact comparison
// means that nothing but the list may reach standard output.
TEST(Runner, ListPrintsTheChosenCasesAndRunsNone) {
    ScratchDir dir;
    writeText(dir.file("l.toml"), "[[case]]\nname = \"a\"\nmodel = [\"ii\", \"iie\"]\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(runTests({"--list", "--shard", "2/2", dir.file("l.toml")}), runnerAllPassed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "l/a[iie]\n");
}

TEST(Runner, BadOptionsEndWithStatusTwo) {
    // Among the rows are a shard above its count, a shard below 1, zero jobs, a repeat that is no
    // number, a call with no arguments, and a merge that names its output but no input.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--shard", "3/2", "x.toml"}, {"--shard", "0/2", "x.toml"}, {"-j", "0", "x.toml"}, {"--repeat", "x", "x.toml"},
             {"--bogus", "x.toml"}, {"--testcard", "7", "x.toml"}, {}, {"--merge", "out.xml"}, {"missing.toml"}}) {
        EXPECT_EQ(runTests(args), runnerBadInput) << (args.empty() ? "" : args[0]);
    }
}

// The case itself passes, so the status can come only from the report, whose folder does not exist
// and is not made by the runner.
TEST(Runner, AReportThatCannotBeWrittenIsStatusFour) {
    ScratchDir dir;
    writeText(dir.file("ok.toml"), "[[case]]\nframes = 5\nexpect_budget = true\n");
    EXPECT_EQ(runTests({"--junit", dir.file("no/such/folder/r.xml"), dir.file("ok.toml")}), runnerReportNotWritten);
}

// ---------------------------------------------------------------- rebaseline and merge

TEST(Runner, RebaselineWritesTheReferencesThatThenPass) {
    // The steps build on each other: fail without references, write them, pass against them, then
    // fail once one is altered.
    ScratchDir dir;
    writeText(dir.file("r.toml"), "[[case]]\nname = \"screen\"\nd1 = \"demo\"\nuntil = \"PRESS A KEY\"\nframes = 600\n"
                                  "expect_screen = \"ref/first.png\"\nexpect_screen_text = \"ref/first.txt\"\n");
    fs::create_directory(dir.file("ref"));
    EXPECT_EQ(runTests({dir.file("r.toml")}), runnerSomeFailed);   // no reference yet
    // A run that fails otherwise writes none.
    writeText(dir.file("short.toml"), "[[case]]\nd1 = \"demo\"\nuntil = \"PRESS A KEY\"\nframes = 2\n"
                                      "expect_screen = \"ref/short.png\"\n");
    EXPECT_EQ(runTests({"--rebaseline", dir.file("short.toml")}), runnerSomeFailed);
    EXPECT_FALSE(dir.exists("ref/short.png"));
    EXPECT_EQ(runTests({"--rebaseline", dir.file("r.toml")}), runnerAllPassed);
    EXPECT_NE(readText(dir.file("ref/first.txt")).find("TANDREL DEMONSTRATION DISK"), std::string::npos);
    // Run again without --rebaseline, so the references just written are now compared and not
    // replaced.
    EXPECT_EQ(runTests({dir.file("r.toml")}), runnerAllPassed);
    // A changed reference fails, and says how.
    std::string text = readText(dir.file("ref/first.txt"));
    // One character is changed and the length stays the same, so it takes a comparison of the
    // contents to notice.
    text[0] = 'X';
    writeText(dir.file("ref/first.txt"), text);
    EXPECT_EQ(runTests({"--json", dir.file("j.json"), dir.file("r.toml")}), runnerSomeFailed);
    const nlohmann::json json = nlohmann::json::parse(readText(dir.file("j.json")));
    EXPECT_NE(json["cases"][0]["reason"].get<std::string>().find("differs from"), std::string::npos);
}

TEST(Runner, MergeJoinsShardsIntoOneReport) {
    ScratchDir dir;
    // The model list makes four cases: a, b, c[iiplus] and c[iie]. Shard 1/2 gets a and c[iiplus],
    // which pass; shard 2/2 gets b and c[iie], where b fails.
    writeText(dir.file("m.toml"), "[[case]]\nname = \"a\"\nframes = 5\nexpect_budget = true\n"
                                  "[[case]]\nname = \"b\"\nframes = 5\n"   // fails: the budget runs out
                                  "[[case]]\nname = \"c\"\nmodel = [\"iiplus\", \"iie\"]\nframes = 5\nexpect_budget = true\n");
    EXPECT_EQ(runTests({"--shard", "1/2", "--junit", dir.file("1.xml"), dir.file("m.toml")}), runnerAllPassed);
    EXPECT_EQ(runTests({"--shard", "2/2", "--junit", dir.file("2.xml"), dir.file("m.toml")}), runnerSomeFailed);
    // The merge runs no case; its status comes from the outcomes in the files, so one failure in
    // the second shard is enough.
    EXPECT_EQ(runTests({"--merge", dir.file("all.xml"), dir.file("1.xml"), dir.file("2.xml")}), runnerSomeFailed);
    const std::map<std::string, std::string> merged = parseJunit(dir.file("all.xml"));
    EXPECT_EQ(merged, (std::map<std::string, std::string>{{"iiplus/m/a[iiplus]", "passed"},
                                                          {"iiplus/m/b[iiplus]", "failure"},
                                                          {"iiplus/m/c[iiplus]", "passed"},
                                                          {"iie/m/c[iie]", "passed"}}));
    // Well-formed XML, but not a JUnit report, so being able to parse the file must not be enough.
    writeText(dir.file("junk.xml"), "<html/>");
    EXPECT_EQ(runTests({"--merge", dir.file("x.xml"), dir.file("junk.xml")}), runnerBadInput);
}

TEST(Sha1, KnownDigests) {
    // The lengths are 0, 3, 56 and 1,000,000 bytes. At 56 the padding no longer fits: 56 bytes,
    // one marker byte and eight length bytes make 65, one more than a 64-byte block, so a second
    // block is needed.
    const std::pair<std::string, std::string> rows[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& [text, digest] : rows)
        EXPECT_EQ(sha1Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()), digest) << text.size();
}

}  // namespace
