// runner/reports.cpp: JUnit XML, TAP, JSON and Markdown from the results, and the merge of
// JUnit files from several shards. Each report is written whole or not at all.
#include "runner/runner.h"
#include "runner/runnerInternal.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

// In the JUnit code, failures and errors exclude each other, so a case adds to one of them at
// most. writeJson counts everything that did not pass under `failures`.
struct Counts {
    size_t tests = 0, failures = 0, errors = 0;
    double seconds = 0;
};

// Draws the JUnit line between errors and failures: a timeout is an error, while Failed and Flaky
// count as failures. The counts and the element names both depend on it and so agree.
bool isError(Outcome outcome) { return outcome == Outcome::Error || outcome == Outcome::TimedOut; }

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Empty when the case left no output, checkpoints, screenshots or artefacts; writeJunit then
// leaves out the system-out element.
std::string cardReport(const CaseResult& result) {
    std::string text = result.output;
    // Ends an unfinished last line so that the first checkpoint line does not run on from it.
    if (!text.empty() && text.back() != '\n') text += '\n';
    for (const Checkpoint& point : result.checkpoints)
        text += "checkpoint " + std::to_string(point.number) + " at cycle " + std::to_string(point.cycle) + "\n";
    for (const std::string& shot : result.screenshots) text += "screenshot " + shot + "\n";
    if (!result.artifacts.empty()) text += "artefacts in " + result.artifacts + "\n";
    return text;
}

// The reports here all go out through this one call, as a finished string.
bool writeText(const std::string& path, const std::string& text) {
    return writeReference(path, text);
}

// The part of the id before the first slash, which is the case file's stem: "boot/case 2[iie]"
// gives "boot". caseName gives the rest, so a slash in the case's own name stays there.
std::string className(const TestCase& test) {
    const size_t slash = test.id.find('/');
    return slash == std::string::npos ? test.id : test.id.substr(0, slash);
}

std::string caseName(const TestCase& test) {
    const size_t slash = test.id.find('/');
    return slash == std::string::npos ? test.id : test.id.substr(slash + 1);
}

// The value of attribute `name` in an XML start tag, or "".
std::string attribute(const std::string& tag, const std::string& name) {
    // The leading space keeps a search for "name" from matching inside "classname". The value
    // comes back as it stands in the file, with its XML escapes.
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    return tag.substr(start, tag.find('"', start) - start);
}

}  // namespace

const char* outcomeName(Outcome outcome) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new Outcome. The return after the switch covers values outside the enumeration.
    switch (outcome) {
    case Outcome::Passed: return "passed";
    case Outcome::Failed: return "failed";
    case Outcome::Error: return "error";
    case Outcome::TimedOut: return "timed out";
    case Outcome::Flaky: return "flaky";
    }
    return "error";
}

// results[i] belongs to cases[i], so both lists must have the same length and order. The same
// holds for the other writers below.
bool writeJunit(const std::string& path, const std::vector<TestCase>& cases, const std::vector<CaseResult>& results) {
    // A suite per model, in the order of the models' first cases.
    std::vector<std::string> models;
    std::map<std::string, Counts> counts;
    Counts all;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Has to come before counts[...], which creates the entry and would make each model look
        // known. The vector keeps the order of appearance, since a map sorts by name.
        if (!counts.count(cases[i].model)) models.push_back(cases[i].model);
        Counts& suite = counts[cases[i].model];
        // Adds the case to its model's suite and to the grand total in one pass, so the two cannot
        // drift apart.
        for (Counts* c : {&suite, &all}) {
            ++c->tests;
            if (isError(results[i].outcome)) ++c->errors;
            else if (results[i].outcome != Outcome::Passed) ++c->failures;
            c->seconds += results[i].seconds;
        }
    }
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml << "<testsuites name=\"tandrel test\" tests=\"" << all.tests << "\" failures=\"" << all.failures << "\" errors=\""
        << all.errors << "\" time=\"" << seconds(all.seconds) << "\">\n";
    for (const std::string& model : models) {
        const Counts& suite = counts[model];
        xml << "  <testsuite name=\"" << xmlEscape(model) << "\" tests=\"" << suite.tests << "\" failures=\""
            << suite.failures << "\" errors=\"" << suite.errors << "\" time=\"" << seconds(suite.seconds) << "\">\n";
        // Goes through all cases once per model, because one model's cases need not stand together
        // in the list but must share one suite element.
        for (size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].model != model) continue;
            const CaseResult& result = results[i];
            xml << "    <testcase classname=\"" << xmlEscape(className(cases[i])) << "\" name=\""
                << xmlEscape(caseName(cases[i])) << "\" file=\"" << xmlEscape(cases[i].file) << "\" line=\""
                << cases[i].line << "\" time=\"" << seconds(result.seconds) << "\">\n";
            if (result.outcome != Outcome::Passed) {
                const char* element = isError(result.outcome) ? "error" : "failure";
                xml << "      <" << element << " type=\"" << outcomeName(result.outcome) << "\" message=\""
                    << xmlEscape(result.reason) << "\">" << xmlEscape(result.reason) << "</" << element << ">\n";
            }
            // Written for passed cases too, not just for failed ones.
            const std::string out = cardReport(result);
            if (!out.empty()) xml << "      <system-out>" << xmlEscape(out) << "</system-out>\n";
            xml << "    </testcase>\n";
        }
        xml << "  </testsuite>\n";
    }
    xml << "</testsuites>\n";
    return writeText(path, xml.str());
}

bool writeTap(const std::string& path, const std::vector<TestCase>& cases, const std::vector<CaseResult>& results) {
    std::ostringstream tap;
    // The plan line gives the number of cases up front, so a reader can tell when the list was cut
    // short.
    tap << "TAP version 13\n1.." << cases.size() << "\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const CaseResult& result = results[i];
        // A '#' in a TAP description starts a directive.
        std::string name = cases[i].id;
        // A line break would end the test line early, so it is replaced as well.
        for (char& c : name)
            if (c == '#' || c == '\n') c = '_';
        tap << (result.outcome == Outcome::Passed ? "ok " : "not ok ") << i + 1 << " - " << name << "\n";
        if (result.outcome != Outcome::Passed) {
            nlohmann::json reason = result.reason;   // a quoted YAML scalar is a JSON string
            // The details are indented by two spaces to belong to the test line above. dump() adds
            // quotes and escapes, so a colon or line break in the reason cannot break the block.
            tap << "  ---\n  outcome: " << outcomeName(result.outcome) << "\n  message: " << reason.dump() << "\n  file: "
                << nlohmann::json(cases[i].file).dump() << "\n  line: " << cases[i].line << "\n  ...\n";
        }
    }
    return writeText(path, tap.str());
}

bool writeJson(const std::string& path, const std::vector<TestCase>& cases, const std::vector<CaseResult>& results) {
    // Made an array explicitly, so that a run without cases gives [] and not null. The checkpoints
    // below do the same.
    nlohmann::json cases_ = nlohmann::json::array();
    Counts all;
    for (size_t i = 0; i < cases.size(); ++i) {
        const CaseResult& result = results[i];
        nlohmann::json checkpoints = nlohmann::json::array();
        for (const Checkpoint& point : result.checkpoints) checkpoints.push_back({{"number", point.number}, {"cycle", point.cycle}});
        // nlohmann::json turns a braced list into an object when each entry is a pair that starts
        // with a string. An entry of another shape would turn the whole list into an array.
        nlohmann::json one = {
            {"id", cases[i].id},         {"name", cases[i].name},          {"model", cases[i].model},
            {"file", cases[i].file},     {"line", cases[i].line},          {"outcome", outcomeName(result.outcome)},
            {"reason", result.reason},   {"end", result.end},              {"cycles", result.cycles},
            {"seconds", result.seconds}, {"output", result.output},        {"checkpoints", checkpoints},
            {"screenshots", result.screenshots}, {"artifacts", result.artifacts}, {"rebaselined", result.rebaselined},
        };
        // The key is always there, with null when the case has no exit code.
        one["exit_code"] = result.exitCode ? nlohmann::json(*result.exitCode) : nlohmann::json(nullptr);
        cases_.push_back(one);
        ++all.tests;
        // Unlike in the JUnit report, errors and timeouts count as failed here, so passed and
        // failed add up to the number of tests.
        if (result.outcome != Outcome::Passed) ++all.failures;
        all.seconds += result.seconds;
    }
    const nlohmann::json document = {
        {"cases", cases_},
        {"summary", {{"tests", all.tests}, {"passed", all.tests - all.failures}, {"failed", all.failures}}},
    };
    // Output bytes that are no UTF-8 are replaced rather than refused.
    return writeText(path, document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

// The table lists only cases that did not pass. When all have passed, the summary is just the
// heading and one sentence.
bool writeSummary(const std::string& path, const std::vector<TestCase>& cases, const std::vector<CaseResult>& results) {
    size_t passed = 0;
    for (const CaseResult& result : results) passed += result.outcome == Outcome::Passed;
    std::ostringstream md;
    md << "## Tandrel tests\n\n" << passed << " of " << cases.size() << " cases passed";
    if (passed != cases.size()) md << ", " << cases.size() - passed << " did not";
    md << ".\n\n";
    if (passed != cases.size()) {
        md << "| Case | Outcome | Reason |\n|---|---|---|\n";
        for (size_t i = 0; i < cases.size(); ++i) {
            if (results[i].outcome == Outcome::Passed) continue;
            std::string reason = results[i].reason, id = cases[i].id;
            // A bar would start a new table cell and a line break would end the row, so "a|b"
            // becomes "a\|b" and a line break becomes a space.
            for (std::string* text : {&reason, &id}) {
                std::string escaped;
                for (char c : *text) {
                    if (c == '|') escaped += "\\|";
                    else if (c == '\n') escaped += ' ';
                    else escaped += c;
                }
                *text = escaped;
            }
            md << "| `" << id << "` | " << outcomeName(results[i].outcome) << " | " << reason << " |\n";
        }
    }
    return writeText(path, md.str());
}

// Joins suites of the same name from all inputs by searching the text, not by parsing XML, so it
// depends on the layout that writeJunit produces. The result is the exit code for the command.
int mergeJunit(const std::string& out, const std::vector<std::string>& inputs) {
    struct Suite {
        Counts counts;
        std::string body;
    };
    std::vector<std::string> order;
    std::map<std::string, Suite> suites;
    for (const std::string& input : inputs) {
        bool found = false;
        const std::string text = readWhole(input, found);
        if (!found || text.find("<testsuites") == std::string::npos) {
            std::fprintf(stderr, "%s: not a JUnit file of tandrel test\n", input.c_str());
            // Returns before anything is written, so one bad input leaves the output file
            // untouched.
            return runnerBadInput;
        }
        // Our own files: each suite is "<testsuite ...>" up to its "</testsuite>", never nested.
        for (size_t at = text.find("<testsuite "); at != std::string::npos; at = text.find("<testsuite ", at)) {
            const size_t tagEnd = text.find('>', at);
            // Passes npos on when the start tag has no end, so the single check below covers both
            // a broken tag and a missing end tag.
            const size_t close = tagEnd == std::string::npos ? tagEnd : text.find("</testsuite>", tagEnd);
            if (close == std::string::npos) {
                std::fprintf(stderr, "%s: a test suite without its end\n", input.c_str());
                return runnerBadInput;
            }
            const std::string tag = text.substr(at, tagEnd - at);
            const std::string name = attribute(tag, "name");
            // A model split over several shards is listed once, at the place where it first
            // appeared.
            if (!suites.count(name)) order.push_back(name);
            Suite& suite = suites[name];
            // A missing attribute gives "", which strtoul turns into 0, so it adds nothing to the
            // count.
            suite.counts.tests += std::strtoul(attribute(tag, "tests").c_str(), nullptr, 10);
            suite.counts.failures += std::strtoul(attribute(tag, "failures").c_str(), nullptr, 10);
            suite.counts.errors += std::strtoul(attribute(tag, "errors").c_str(), nullptr, 10);
            // Adds up the time spent in the cases. With shards running side by side, the sum is
            // longer than the time that passed.
            suite.counts.seconds += std::atof(attribute(tag, "time").c_str());
            suite.body += text.substr(tagEnd + 1, close - tagEnd - 1);
            at = close;
        }
    }
    // The totals are built from the suites, and the totals in the inputs' outer tags are not read.
    Counts all;
    std::ostringstream xml;
    for (const std::string& name : order) {
        const Suite& suite = suites[name];
        all.tests += suite.counts.tests;
        all.failures += suite.counts.failures;
        all.errors += suite.counts.errors;
        all.seconds += suite.counts.seconds;
        // Each body ends with the line break and indent that stood before its end tag. They are
        // cut off here, and the output below adds its own.
        std::string body = suite.body;
        while (!body.empty() && (body.back() == ' ' || body.back() == '\n')) body.pop_back();
        // Name and body are still escaped from the input. Escaping again would turn "&amp;" into
        // "&amp;amp;".
        xml << "  <testsuite name=\"" << name << "\" tests=\"" << suite.counts.tests << "\" failures=\""
            << suite.counts.failures << "\" errors=\"" << suite.counts.errors << "\" time=\""
            << seconds(suite.counts.seconds) << "\">" << body << "\n  </testsuite>\n";
    }
    // The outer tag comes first in the file but needs the totals, so the suites are built in a
    // stream of their own and put in afterwards.
    std::ostringstream document;
    document << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"tandrel test\" tests=\"" << all.tests
             << "\" failures=\"" << all.failures << "\" errors=\"" << all.errors << "\" time=\"" << seconds(all.seconds)
             << "\">\n" << xml.str() << "</testsuites>\n";
    if (!writeText(out, document.str())) {
        std::fprintf(stderr, "Cannot write the merged report to %s\n", out.c_str());
        return runnerReportNotWritten;
    }
    std::printf("Merged %zu files: %zu cases, %zu failed, %zu errors\n", inputs.size(), all.tests, all.failures, all.errors);
    // The report is written even when cases failed; the exit code then tells the caller. An error
    // counts as much as a failure here.
    return all.failures + all.errors == 0 ? runnerAllPassed : runnerSomeFailed;
}
