// runner/manifest.cpp: case files. Every key is checked before anything runs, and every path a
// case names must lie in its file's folder: a case file from elsewhere may not make the runner
// read or write any file outside it.
#include "runner/runner.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <toml++/toml.h>

#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

// Carries what the take functions below share while one case file is read. loadCaseFile makes one
// per file, and each problem goes through error(), so reading can go on and one run reports
// several mistakes.
struct Reader {
    std::string file;
    fs::path folder;   // the case file's folder, links resolved
    // The caller's list, held by reference: errors from several files add up in it, and it must
    // outlive the Reader.
    std::vector<ManifestError>& errors;
    // Goes from true to false and is never set back. loadCaseFile reads it at the end to decide
    // whether the file's cases count.
    bool good = true;

    // The line number comes from the offending node, so pass the innermost node that is wrong,
    // such as a list item rather than its list. The key may be a dotted path like
    // "until_memory.address".
    void error(const toml::node& node, const std::string& key, const std::string& message) {
        errors.push_back({file, static_cast<int>(node.source().begin.line), key, message});
        good = false;
    }
};

// Compares whole path components, not characters: /t/cases2/a is not within /t/cases, although the
// text begins the same. Both paths must already be resolved, because a ".." left in `path` would
// count as an ordinary component. A path equal to the folder also gives true.
bool isWithin(const fs::path& path, const fs::path& folder) {
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// A file named relative to the case file's folder, which it must not leave, links included.
// `mayBeMissing`: a reference that --rebaseline writes.
bool besideCaseFile(Reader& reader, const toml::node& node, const std::string& key, bool mayBeMissing,
                    std::string& out) {
    // as_string() gives nullptr for a node of another type, so the type check and the fetch are
    // one step here and in the functions below.
    const auto* text = node.as_string();
    if (text == nullptr || text->get().empty()) {
        reader.error(node, key, "expected a file name");
        return false;
    }
    const fs::path named(text->get());
    // Has to come before the join: with operator/, an absolute right side replaces the folder
    // instead of being added to it.
    if (named.is_absolute()) {
        reader.error(node, key, "must name a file beside the case file, not an absolute path");
        return false;
    }
    std::error_code problem;
    const fs::path joined = reader.folder / named;
    // weakly_canonical resolves links in the part of the path that exists and tidies the rest, so
    // it also works for a file not yet written. With the folder /t/cases, "../x.png" becomes
    // /t/x.png and fails the next test.
    fs::path resolved = fs::weakly_canonical(joined, problem);
    // The last condition refuses names such as "." or "sub/..", which resolve to the folder itself
    // and would get past isWithin.
    if (problem || !isWithin(resolved, reader.folder) || resolved == reader.folder) {
        reader.error(node, key, "\"" + text->get() + "\" lies outside the case file's folder");
        return false;
    }
    if (fs::exists(resolved, problem)) {
        if (!fs::is_regular_file(resolved, problem)) {
            reader.error(node, key, "\"" + text->get() + "\" is not a plain file");
            return false;
        }
    } else if (!mayBeMissing) {
        reader.error(node, key, "\"" + text->get() + "\" does not exist");
        return false;
    }
    // Hands on the resolved absolute path, not the text from the file, so it does not depend on
    // the current directory.
    out = resolved.string();
    return true;
}

bool takeString(Reader& reader, const toml::node& node, const std::string& key, std::string& out) {
    const auto* text = node.as_string();
    if (text == nullptr) {
        reader.error(node, key, "expected a text");
        return false;
    }
    out = text->get();
    return true;
}

// Both limits are inclusive. A float such as 2.0 is refused because as_integer() does not convert,
// and `out` is written only on success, so a field keeps its default after an error.
bool takeInteger(Reader& reader, const toml::node& node, const std::string& key, int64_t low, int64_t high,
                 int64_t& out) {
    const auto* number = node.as_integer();
    if (number == nullptr || number->get() < low || number->get() > high) {
        reader.error(node, key, "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return false;
    }
    out = number->get();
    return true;
}

// A text, or a list of texts.
bool takeTexts(Reader& reader, const toml::node& node, const std::string& key, std::vector<std::string>& out) {
    // Appends to `out` rather than replacing it. When a later item is bad, the earlier ones stay
    // in `out`, but reader.good is then false and loadCaseFile drops the whole file's cases.
    if (node.is_string()) {
        out.push_back(node.as_string()->get());
        return true;
    }
    const auto* list = node.as_array();
    if (list == nullptr || list->empty()) {
        reader.error(node, key, "expected a text or a list of texts");
        return false;
    }
    for (const toml::node& item : *list) {
        if (!item.is_string() || item.as_string()->get().empty()) {
            reader.error(item, key, "expected a text or a list of texts");
            return false;
        }
        out.push_back(item.as_string()->get());
    }
    return true;
}

// An address: a whole number or a text of hex digits ("$0300", "0x300", "300").
bool takeAddress(Reader& reader, const toml::node& node, const std::string& key, uint32_t highest, uint16_t& out) {
    // -1 stands for "not an address" whatever the cause, so a wrong type, bad digits and a value
    // out of range all end in the one error below.
    int64_t value = -1;
    if (const auto* number = node.as_integer()) {
        value = number->get();
    } else if (const auto* text = node.as_string()) {
        // A text is read as hex even without a prefix: the text "300" means $0300, while the whole
        // number 300 means $012C.
        std::string digits = text->get();
        if (digits.rfind("$", 0) == 0) digits.erase(0, 1);
        else if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits.erase(0, 2);
        char* end = nullptr;
        // strtol would skip leading spaces and take a sign, so the first character must be a hex
        // digit. Four digits at most keep the value within 16 bits.
        if (!digits.empty() && digits.size() <= 4 && std::isxdigit(static_cast<unsigned char>(digits[0])))
            value = std::strtol(digits.c_str(), &end, 16);
        // `end` is still nullptr if strtol was not called, and points at the first unread
        // character otherwise. "30G" stops at the G and is refused.
        if (end == nullptr || *end != '\0') value = -1;
    }
    if (value < 0 || value > highest) {
        char range[16];
        std::snprintf(range, sizeof range, "$%04X", highest);
        reader.error(node, key, std::string("expected an address from $0000 to ") + range);
        return false;
    }
    // The cast loses nothing as long as `highest` is at most 0xFFFF, which holds for both callers.
    out = static_cast<uint16_t>(value);
    return true;
}

// { address = ..., bytes = [..] } in main memory ($0000-$BFFF).
bool takeMemory(Reader& reader, const toml::node& node, const std::string& key, size_t maxBytes, MemoryBytes& out) {
    const auto* table = node.as_table();
    // A size of exactly two together with both names means that an extra or misspelt key is an
    // error instead of being ignored.
    if (table == nullptr || table->size() != 2 || !table->contains("address") || !table->contains("bytes")) {
        reader.error(node, key, "expected { address = ..., bytes = [...] }");
        return false;
    }
    if (!takeAddress(reader, *table->get("address"), key + ".address", 0xBFFF, out.address)) return false;
    const auto* bytes = table->get("bytes")->as_array();
    if (bytes == nullptr || bytes->empty() || bytes->size() > maxBytes) {
        reader.error(*table->get("bytes"), key + ".bytes",
                     "expected a list of 1 to " + std::to_string(maxBytes) + " bytes");
        return false;
    }
    for (const toml::node& item : *bytes) {
        int64_t value = 0;
        if (!takeInteger(reader, item, key + ".bytes", 0, 255, value)) return false;
        // Bytes are appended, so callers pass a fresh MemoryBytes.
        out.bytes.push_back(static_cast<uint8_t>(value));
    }
    // The sum is the address just after the last byte. One byte at $BFFF gives 0xC000 and passes;
    // two give 0xC001 and are refused. It is computed in size_t, so it cannot wrap at 16 bits.
    if (out.address + out.bytes.size() > 0xC000) {
        reader.error(node, key, "the bytes run past $BFFF");
        return false;
    }
    return true;
}

// The text equal to runnerDemoDisk is handed on unchanged, before the file rules apply. Anything
// else must be an existing file in the case file's folder.
bool takeDrive(Reader& reader, const toml::node& node, const std::string& key, std::string& out) {
    if (node.is_string() && node.as_string()->get() == runnerDemoDisk) {
        out = runnerDemoDisk;
        return true;
    }
    return besideCaseFile(reader, node, key, false, out);
}

// Digits in upper case are accepted and stored in lower case. `out` stays as it was when the text
// is refused, which the check at the end of readCase relies on.
bool takeSha1(Reader& reader, const toml::node& node, const std::string& key, std::string& out) {
    std::string text;
    if (!takeString(reader, node, key, text)) return false;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (text.size() != 40 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
        reader.error(node, key, "expected 40 hex digits");
        return false;
    }
    out = text;
    return true;
}

// What in a keys text could reach a file outside the run's own folder, or nullptr. {SNAP} and
// {TEXT} write where they are told, so they take plain names (written in the run's folder), and
// the main menu (F10) can load, save and insert any file the user may reach, so a case may not
// open it.
const char* unsafeKeys(const std::string& keys, std::vector<std::string>& files) {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '{') continue;
        // "{{" opens no name, so both braces are skipped. Without this step, the second brace
        // would be taken as the start of a {name}.
        if (i + 1 < keys.size() && keys[i + 1] == '{') {
            ++i;
            continue;
        }
        const size_t close = keys.find('}', i);
        if (close == std::string::npos) return nullptr;   // the emulator's own check refuses it
        std::string inner = keys.substr(i + 1, close - i - 1);
        // The tests use the upper-case copy, so {snap ...} is caught like {SNAP ...}, while the
        // file name is cut from `inner` and keeps its own case.
        std::string upper = inner;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if ((upper.rfind("SNAP ", 0) == 0 || upper.rfind("TEXT ", 0) == 0) && inner.find('/') != std::string::npos)
            return "{SNAP} and {TEXT} take a plain file name here (it is written in the run's own folder)";
        // Both words are five characters long with their space, so "SNAP Shot.png" adds
        // "Shot.png".
        if (upper.rfind("SNAP ", 0) == 0 || upper.rfind("TEXT ", 0) == 0) files.push_back(inner.substr(5));
        // Looks only at what follows the last dash, so F10 is found with or without something
        // joined in front: "X-F10" and "F10" both give "F10".
        const size_t dash = upper.rfind('-');
        if (upper.substr(dash == std::string::npos ? 0 : dash + 1) == "F10")
            return "a case may not open the main menu ({F10}): it can reach any file";
        // Goes on after the closing brace, so the inside of a name is not scanned again.
        i = close;
    }
    return nullptr;
}

// The result indexes both `drives` and `expectDiskSha1` in a TestCase; -1 means the key names no
// drive.
int driveIndex(const std::string& key) {
    for (int i = 0; i < runnerDriveCount; ++i)
        if (key == runnerDriveKeys[i]) return i;
    return -1;
}

// One [[case]] table into `base` (every field but the model) and the models it names.
void readCase(Reader& reader, const toml::table& table, TestCase& base, std::vector<std::string>& models) {
    for (const auto& [keyName, node] : table) {
        const std::string key(keyName.str());
        int64_t number = 0;
        const int drive = driveIndex(key);
        if (key == "name") {
            takeString(reader, node, key, base.name);
        } else if (key == "model") {
            std::vector<std::string> named;
            if (!takeTexts(reader, node, key, named)) continue;
            for (const std::string& model : named) {
                if (std::find(std::begin(runnerModels), std::end(runnerModels), model) == std::end(runnerModels)) {
                    reader.error(node, key, "\"" + model + "\" is not one of ii, iiplus, iie, iie-enhanced");
                } else if (std::find(models.begin(), models.end(), model) == models.end()) {
                    // A model named twice is kept once. Otherwise the case would get two equal ids
                    // and be reported as a duplicate name.
                    models.push_back(model);
                }
            }
        } else if (key == "rom" || key == "disk_rom") {
            std::string& field = key == "rom" ? base.rom : base.diskRom;
            // The word "free" empties the field and is tested before the file rules, so a file of
            // that name has to be written "./free".
            if (node.is_string() && node.as_string()->get() == "free") field.clear();
            else besideCaseFile(reader, node, key, false, field);
        } else if (key == "timing") {
            takeString(reader, node, key, base.timing);
            if (base.timing != "exact" && base.timing != "classic") reader.error(node, key, "expected \"exact\" or \"classic\"");
        } else if (key == "seed") {
            if (takeInteger(reader, node, key, 0, INT64_MAX, number)) base.seed = number;
        } else if (drive >= 0) {
            takeDrive(reader, node, key, base.drives[drive]);
        } else if (key == "keys") {
            if (!takeString(reader, node, key, base.keys)) continue;
            // The order matters: unsafeKeys gives up without a complaint at an unclosed brace and
            // counts on the first check to have refused it.
            if (!typedTextIsValid(base.keys.c_str())) reader.error(node, key, "an unknown {name} or too much text");
            else if (const char* why = unsafeKeys(base.keys, base.keyFiles)) reader.error(node, key, why);
        } else if (key == "until") {
            if (takeString(reader, node, key, base.until) && base.until.empty()) reader.error(node, key, "an empty text");
        } else if (key == "until_pc") {
            uint16_t address = 0;
            if (takeAddress(reader, node, key, 0xFFFF, address)) base.untilPc = address;
        } else if (key == "until_memory") {
            MemoryBytes bytes;
            if (takeMemory(reader, node, key, 64, bytes)) base.untilMemory = bytes;
        } else if (key == "frames") {
            // The upper limit is the largest uint32_t, so the cast cannot cut the number short.
            if (takeInteger(reader, node, key, 1, 0xFFFFFFFF, number)) base.frames = static_cast<uint32_t>(number);
        } else if (key == "expect_budget") {
            if (!node.is_boolean()) reader.error(node, key, "expected true or false");
            else base.expectBudget = node.as_boolean()->get();
        } else if (key == "timeout") {
            // value<double>() also takes a whole number, so both 30 and 30.5 work. The upper limit
            // of 86400 seconds is one day.
            const std::optional<double> seconds = node.value<double>();
            if (!seconds || *seconds <= 0 || *seconds > 86400) reader.error(node, key, "expected seconds above 0");
            else base.timeout = *seconds;
        } else if (key == "testcard") {
            if (takeInteger(reader, node, key, 2, 4, number)) base.testcard = static_cast<int>(number);
        } else if (key == "expect_text") {
            takeTexts(reader, node, key, base.expectText);
        } else if (key == "expect_no_text") {
            takeTexts(reader, node, key, base.expectNoText);
        } else if (key == "expect_screen") {
            besideCaseFile(reader, node, key, true, base.expectScreen);
        } else if (key == "expect_screen_text") {
            besideCaseFile(reader, node, key, true, base.expectScreenText);
        } else if (key == "expect_memory") {
            // One { address, bytes } or a list of them.
            const auto* list = node.as_array();
            // A single inline table is not an array, so it lands here. So does a value of a wrong
            // type, which takeMemory then reports.
            if (list == nullptr) {
                MemoryBytes bytes;
                if (takeMemory(reader, node, key, 0xC000, bytes)) base.expectMemory.push_back(bytes);
            } else if (list->empty() || list->size() > 16) {
                reader.error(node, key, "expected 1 to 16 { address, bytes } tables");
            } else {
                for (const toml::node& item : *list) {
                    MemoryBytes bytes;
                    // One bad entry does not stop the loop, so the remaining entries are checked
                    // as well.
                    if (takeMemory(reader, item, key, 0xC000, bytes)) base.expectMemory.push_back(bytes);
                }
            }
        } else if (key == "expect_exit") {
            if (takeInteger(reader, node, key, 0, 255, number)) base.expectExit = static_cast<int>(number);
        } else if (key == "expect_disk_sha1") {
            // A text for drive 1, or { d1 = "...", h1 = "..." }.
            if (const auto* drives = node.as_table()) {
                for (const auto& [driveName, digest] : *drives) {
                    const int index = driveIndex(std::string(driveName.str()));
                    // The drive is added to the key, so a bad digest for h1 is reported under
                    // "expect_disk_sha1.h1".
                    if (index < 0) reader.error(digest, key, "\"" + std::string(driveName.str()) + "\" is not d1, d2, h1 or h2");
                    else takeSha1(reader, digest, key + "." + std::string(driveName.str()), base.expectDiskSha1[index]);
                }
            } else {
                takeSha1(reader, node, key, base.expectDiskSha1[0]);
            }
        } else if (key == "expect_printer") {
            if (takeString(reader, node, key, base.expectPrinter) && base.expectPrinter.empty())
                reader.error(node, key, "an empty text");
        } else {
            reader.error(node, key, "unknown key");
        }
    }
    // A digest needs an image in the same drive. Since the two keys can come in either order, this
    // is checked here, and the error points at the case's table because the image has no line of
    // its own.
    for (int i = 0; i < runnerDriveCount; ++i) {
        if (!base.expectDiskSha1[i].empty() && base.drives[i].empty())
            reader.error(table, "expect_disk_sha1", std::string("no image in ") + runnerDriveKeys[i] + " to check");
    }
    // 0 means that no testcard was given, as the key itself takes only 2 to 4. A slot the case
    // names is kept.
    if (base.expectExit && base.testcard == 0) base.testcard = -1;   // the card, in --testcard's slot or 2
}

}  // namespace

// Gives, for example, "boot.toml:12: seed: expected ...". Errors about the file as a whole have an
// empty key, and that part is then left out.
std::string formatManifestError(const ManifestError& error) {
    return error.file + ":" + std::to_string(error.line) + ": " + (error.key.empty() ? "" : error.key + ": ") +
           error.message;
}

// Works all or nothing: `cases` grows only if the whole file is good, while `errors` may grow
// either way.
bool loadCaseFile(const std::string& path, std::vector<TestCase>& cases, std::vector<ManifestError>& errors) {
    std::error_code problem;
    // canonical() fails if the file does not exist. It also follows links, so the files named by a
    // linked case file are looked for beside the real one.
    const fs::path resolved = fs::canonical(path, problem);
    if (problem || !fs::is_regular_file(resolved, problem)) {
        errors.push_back({path, 0, "", "cannot be read"});
        return false;
    }
    // Messages show the path as the user gave it, while the folder comes from the resolved one, as
    // isWithin needs.
    Reader reader{path, resolved.parent_path(), errors};
    toml::table document;
    try {
        document = toml::parse_file(resolved.string());
    } catch (const toml::parse_error& failure) {
        errors.push_back({path, static_cast<int>(failure.source().begin.line), "", std::string(failure.description())});
        return false;
    }
    std::vector<TestCase> found;
    // Stray top-level keys are reported first and do not stop the reading, so mistakes inside the
    // cases show up in the same run.
    for (const auto& [keyName, node] : document) {
        if (keyName.str() != "case") reader.error(node, std::string(keyName.str()), "unknown key (cases go in [[case]] tables)");
    }
    const toml::array* list = document["case"].as_array();
    // Makes sure that each item is a table, which the loop below needs when it dereferences
    // as_table().
    if (list == nullptr || list->empty() || !list->is_array_of_tables()) {
        if (document.contains("case")) reader.error(*document.get("case"), "case", "expected [[case]] tables");
        else errors.push_back({path, 1, "", "no [[case]] in the file"});
        return false;
    }
    const std::string stem = resolved.stem().string();
    int number = 0;
    for (const toml::node& item : *list) {
        ++number;
        TestCase base;
        base.file = path;
        base.line = static_cast<int>(item.source().begin.line);
        // A default that readCase overwrites when there is a "name". The number counts named cases
        // too, so an unnamed case after a named one is "case 2".
        base.name = "case " + std::to_string(number);
        std::vector<std::string> models;
        readCase(reader, *item.as_table(), base, models);
        if (models.empty()) models.push_back("iiplus");
        // One table becomes one TestCase per model, and these share its line. The second unnamed
        // case in boot.toml run on iie gets the id "boot/case 2[iie]". The reports split the id at
        // its first slash.
        for (const std::string& model : models) {
            TestCase one = base;
            one.model = model;
            one.id = stem + "/" + base.name + "[" + model + "]";
            found.push_back(one);
        }
    }
    // Compares each pair of ids in this file. The error is put at the later case, and `good` is
    // cleared by hand because the push does not go through Reader::error.
    for (size_t i = 0; i < found.size(); ++i)
        for (size_t j = i + 1; j < found.size(); ++j)
            if (found[i].id == found[j].id)
                errors.push_back({path, found[j].line, "name", "\"" + found[j].name + "\" names two cases"}), reader.good = false;
    if (!reader.good) return false;
    cases.insert(cases.end(), found.begin(), found.end());
    return true;
}

// Carries on after a bad file so that the errors of all paths are gathered. A path that is not a
// folder is loaded whatever its extension, while a folder gives only its .toml files, subfolders
// included.
bool collectCases(const std::vector<std::string>& paths, std::vector<TestCase>& cases,
                  std::vector<ManifestError>& errors) {
    bool good = true;
    for (const std::string& path : paths) {
        std::error_code problem;
        if (!fs::is_directory(path, problem)) {
            // The call stands to the left of && on purpose: the other way round, the first bad
            // file would keep later ones from being loaded.
            good = loadCaseFile(path, cases, errors) && good;
            continue;
        }
        std::vector<std::string> files;
        // increment(problem) reports a failure through `problem` instead of throwing, and the loop
        // condition then ends the walk. Files found up to that point are still loaded below.
        for (fs::recursive_directory_iterator it(path, problem), end; !problem && it != end; it.increment(problem)) {
            if (it->is_regular_file() && it->path().extension() == ".toml") files.push_back(it->path().string());
        }
        if (problem) {
            errors.push_back({path, 0, "", "the folder cannot be read: " + problem.message()});
            good = false;
        }
        // A directory walk has no fixed order, so sorting makes the cases come in the same order
        // on each run.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) good = loadCaseFile(file, cases, errors) && good;
    }
    return good;
}
