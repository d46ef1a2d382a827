#pragma once
// The seed inputs of each fuzz target, made from the fixtures under tests/data. The fuzz build writes them to
// one folder per target (fuzz_seeds.cpp); the fuzz smoke test of the default build runs the entries over
// them.
//
// Every *.json file under tests/data counts twice: as it is (a stored file or a body), and, when it is a list
// of test cases, with the "input", "output" and "text" of each case (the first two as JSON, "text" as it
// stands). Targets whose input starts with selector bytes get the texts behind those bytes.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace darnovi::fuzzing {

// Deep enough to overflow the stack of any recursion through the levels; the largest deep seed (objects in
// objects) stays under the fuzzers' 4 MiB input limit. The smoke test runs these.
inline constexpr std::size_t kDeepLevels = 250'000;
// The depth of the deep seeds in the fuzzers' seed folders: past the readers' limit of 256 levels, a few KB.
// Seeds of a megabyte and more would make each run on them and on their mutants cost that much, for a refusal
// that the smoke test already checks at full depth on every build.
inline constexpr std::size_t kFolderDeepLevels = 1'000;

// How many leading bytes of a target's input choose what the rest is (a status, a file, a preference).
inline std::size_t selectorBytes(std::string_view target) {
    if (target == "server_error") return 2;
    if (target == "login_refusal" || target == "preferences" || target == "local_files") return 1;
    return 0;
}

struct Fixture {
    QString name;                    // file name, e.g. "marks_valid.json"
    std::string bytes;               // the file as it is
    std::vector<std::string> texts;  // the cases' inputs, outputs and texts
};

inline std::vector<Fixture> readFixtures(const QString& dataDir) {
    std::vector<Fixture> out;
    QStringList paths;
    QDirIterator it(dataDir, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    paths.sort();
    for (const QString& path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        Fixture fixture{QFileInfo(path).fileName(), f.readAll().toStdString(), {}};
        const auto cases = nlohmann::ordered_json::parse(fixture.bytes, nullptr, false);
        if (cases.is_array()) {
            for (const auto& c : cases) {
                if (!c.is_object() || !c.contains("name")) continue;
                for (const char* key : {"input", "output"})
                    if (c.contains(key)) fixture.texts.push_back(c.at(key).dump());
                if (c.contains("text") && c.at("text").is_string())
                    fixture.texts.push_back(c.at("text").get<std::string>());
            }
        }
        out.push_back(std::move(fixture));
    }
    return out;
}

// The stored user as the preferences hold it: four texts joined by NUL bytes, from every object of the
// fixtures that has a text "employee_uuid".
inline void addStoredUsers(const std::string& text, std::vector<std::string>& out) {
    const auto root = nlohmann::ordered_json::parse(text, nullptr, false);
    if (root.is_discarded()) return;
    std::vector<const nlohmann::ordered_json*> stack{&root};
    while (!stack.empty()) {
        const auto* j = stack.back();
        stack.pop_back();
        if (j->is_object()) {
            const auto employee = j->find("employee_uuid");
            if (employee != j->end() && employee->is_string()) {
                std::string user(1, '\2');
                const char* const keys[] = {"uuid", "employee_uuid", "auth_login", "visible_name"};
                for (int i = 0; i < 4; ++i) {
                    if (i > 0) user += '\0';
                    const auto v = j->find(keys[i]);
                    if (v != j->end() && v->is_string()) user += v->get<std::string>();
                }
                out.push_back(std::move(user));
            }
        }
        if (j->is_structured())
            for (const auto& child : *j) stack.push_back(&child);
    }
}

// A list of one document whose "account_barcode" field is `text` (already escaped for a JSON string).
inline std::string documentWithBarcode(const std::string& text) {
    return R"([{"uuid":"doc","fields":{"num":"1","account_barcode":")" + text + R"("}}])";
}

// The seeds of `target`.
inline std::vector<std::string> seedsFor(std::string_view target, const QString& dataDir) {
    const std::vector<Fixture> fixtures = readFixtures(dataDir);
    std::vector<std::string> texts;
    for (const Fixture& f : fixtures) {
        texts.push_back(f.bytes);
        texts.insert(texts.end(), f.texts.begin(), f.texts.end());
    }
    std::vector<std::string> out;
    if (target == "local_files") {
        // The first byte picks the file: emb.json, marks.json, recent_marks.json, seen_demands.json.
        const char* const prefixes[] = {"emb", "marks", "recent", "seen"};
        for (const Fixture& f : fixtures)
            for (char file = 0; file < 4; ++file)
                if (f.name.startsWith(QLatin1String(prefixes[int(file)])))
                    out.push_back(std::string(1, file) + f.bytes);
    } else if (target == "server_error") {
        // A refused answer (status 401, a bad response with its body) and no answer at all.
        for (const std::string& t : texts) out.push_back(std::string("\x01\x84", 2) + t);
        out.push_back(std::string("\x00\x00", 2));
    } else if (target == "login_refusal") {
        for (const std::string& t : texts) out.push_back(std::string("\x01", 1) + t);  // status 401
    } else if (target == "preferences") {
        // The first byte picks the preference: the cached objects, the organisation settings, the user.
        for (const std::string& t : texts) {
            out.push_back(std::string(1, '\0') + t);
            out.push_back(std::string(1, '\0') + '[' + t + ']');
            out.push_back(std::string(1, '\1') + t);
            addStoredUsers(t, out);
        }
    } else {
        out = texts;
        if (target == "documents") {
            // Documents whose "account_barcode" field holds the JSON text of a barcode to draw.
            for (const char* barcode : {R"({\"format\":\"EAN13\",\"payload\":\"4006381333931\"})",
                                        R"({\"format\":\"telepen\",\"payload\":\"AB12\"})",
                                        R"({\"format\":\"QR\",\"payload\":{\"a\":[1]}})"})
                out.push_back(documentWithBarcode(barcode));
        }
    }
    return out;
}

// The input with its body (what follows the selector bytes) replaced by `depth` nested lists, by `depth`
// nested objects, and with `depth` nested lists as a first member of the body's first object.
inline std::vector<std::string> nested(const std::string& input, std::size_t selector, std::size_t depth) {
    const std::string head = input.substr(0, selector);
    const std::string body = input.substr(selector);
    const std::string lists = std::string(depth, '[') + std::string(depth, ']');
    std::string objects;
    objects.reserve(depth * 6 + 4);
    for (std::size_t i = 0; i < depth; ++i) objects += "{\"a\":";
    objects += "null" + std::string(depth, '}');
    std::vector<std::string> out{head + lists, head + objects};
    if (const std::size_t brace = body.find('{'); brace != std::string::npos)
        out.push_back(head + body.substr(0, brace + 1) + "\"deep\":" + lists +
                      (body.compare(brace + 1, 1, "}") == 0 ? "" : ",") + body.substr(brace + 1));
    return out;
}

// The deep seeds of `target`: the first seed of each selector value, nested (the nesting, not the record, is
// what they try).
inline std::vector<std::string> deepSeedsFor(std::string_view target, const QString& dataDir,
                                             std::size_t depth = kDeepLevels) {
    const std::size_t selector = selectorBytes(target);
    std::vector<std::string> picked;
    for (const std::string& s : seedsFor(target, dataDir)) {
        bool seen = false;
        for (const std::string& p : picked) seen = seen || p.compare(0, selector, s, 0, selector) == 0;
        if (!seen) picked.push_back(s);
    }
    std::vector<std::string> out;
    for (const std::string& s : picked)
        for (std::string& deep : nested(s, selector, depth)) out.push_back(std::move(deep));
    if (target == "documents") {
        // A barcode field whose JSON text nests that deep: the brackets sit inside a string of the answer,
        // where the answer's own depth check does not look.
        const std::string lists = std::string(depth, '[') + std::string(depth, ']');
        out.push_back(documentWithBarcode(R"({\"format\":\"QR\",\"payload\":)" + lists + "}"));
    }
    return out;
}

}  // namespace darnovi::fuzzing
