/*
 * Parses a gettext catalogue line by line into entries that tests can look up and inspect. readPo
 * gathers one entry at a time, uses unquote for the string on each line, and files the entry when
 * a blank line, the next entry or the end of the file closes it. A line it cannot read stops the
 * parse with ok still false, a message in error, and the entries closed so far left in place.
 */
#pragma once
// Reads gettext .po and .pot files for the catalogue tests: each entry's context, English,
// plural English, translations, flags and line.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace potest {

struct PoEntry {
    std::string context;
    std::string msgid;
    std::string plural;
    std::vector<std::string> forms;  // msgstr, or msgstr[0..]
    bool fuzzy = false;
    int line = 0;
    // The separator is there even with no context: msgid "Play" alone has the key "\x04Play", so a
    // key passed to find needs it too.
    std::string key() const { return context + '\x04' + msgid; }
    // One empty plural form is enough to make this false. The fuzzy flag plays no part.
    bool translated() const {
        if (forms.empty()) return false;
        for (const std::string& f : forms)
            if (f.empty()) return false;
        return true;
    }
};

struct PoFile {
    bool ok = false;
    std::string error;
    std::string header;            // the msgstr of the entry with an empty msgid
    std::vector<PoEntry> entries;  // without the header and without obsolete (#~) entries
    // The pointer is into entries, so it lasts only as long as this PoFile and its vector stay
    // unchanged.
    const PoEntry* find(const std::string& key) const {
        for (const PoEntry& e : entries)
            if (e.key() == key) return &e;
        return nullptr;
    }
};

// The text of a C string literal line ("..." with escapes), or false.
inline bool unquote(const std::string& s, std::string& out) {
    // Text before the first quote is skipped, so a whole line with its keyword can be passed.
    // Output is appended to out, which may hold part of the text when the result is false.
    size_t a = s.find('"'), b = s.rfind('"');
    if (a == std::string::npos || b == a) return false;
    for (size_t i = a + 1; i < b; ++i) {
        char c = s[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // The last quote on the line is taken as the closing one: in "abc\" the backslash has
        // nothing left to escape, and the line is refused.
        if (++i >= b) return false;
        switch (s[i]) {
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                return false;
        }
    }
    return true;
}

inline PoFile readPo(const std::string& path) {
    PoFile po;
    std::ifstream in(path);
    if (!in) {
        po.error = "cannot open " + path;
        return po;
    }
    PoEntry cur;
    std::string* target = nullptr;
    bool haveEntry = false, fuzzyNext = false;
    auto finish = [&] {
        if (haveEntry) {
            if (cur.msgid.empty() && cur.context.empty())
                po.header = cur.forms.empty() ? "" : cur.forms[0];
            else
                po.entries.push_back(cur);
        }
        cur = PoEntry{};
        haveEntry = false;
        // With no target, a continuation string after a blank line is an error instead of joining
        // the entry before.
        target = nullptr;
    };
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // Without this a blank line in a CRLF file would not be seen as empty and would not close
        // its entry.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            finish();
            continue;
        }
        if (line.rfind("#~", 0) == 0) continue;  // obsolete: kept for translators, not used
        if (line[0] == '#') {
            if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) fuzzyNext = true;
            continue;
        }
        auto starts = [&](const char* word) { return line.rfind(word, 0) == 0; };
        std::string text;
        if (line[0] == '"') {
            if (!target || !unquote(line, text)) {
                po.error = path + ":" + std::to_string(n) + ": a string where none belongs";
                return po;
            }
            *target += text;
            continue;
        }
        // A msgctxt or msgid that follows a msgstr opens a new entry even with no blank line
        // between. A msgid right after its msgctxt finds no forms yet and stays in the same entry.
        if (starts("msgctxt ") || (starts("msgid ") && (!haveEntry || !cur.forms.empty()))) {
            if (haveEntry && !cur.forms.empty()) finish();
        }
        if (!unquote(line, text)) {
            po.error = path + ":" + std::to_string(n) + ": cannot read this line";
            return po;
        }
        if (!haveEntry) {
            haveEntry = true;
            cur.line = n;
            cur.fuzzy = fuzzyNext;
            fuzzyNext = false;
        }
        if (starts("msgctxt ")) {
            cur.context = text;
            target = &cur.context;
        } else if (starts("msgid_plural ")) {
            cur.plural = text;
            target = &cur.plural;
        } else if (starts("msgid ")) {
            cur.msgid = text;
            target = &cur.msgid;
        } else if (starts("msgstr[")) {
            // The index in the brackets is not read: forms keep the order of their lines.
            cur.forms.push_back(text);
            target = &cur.forms.back();
        } else if (starts("msgstr ")) {
            cur.forms.push_back(text);
            target = &cur.forms.back();
        } else {
            po.error = path + ":" + std::to_string(n) + ": unknown keyword";
            return po;
        }
    }
    // The last entry may have no blank line after it.
    finish();
    po.ok = true;
    return po;
}

}  // namespace potest
