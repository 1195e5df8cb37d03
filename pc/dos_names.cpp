// DOS names for host files: which host names DOS can show as they are, the
// generated 8.3 aliases for the others, and DOS wildcard matching.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "pc/dos_internal.h"

namespace pc::dos::detail {

namespace {

// Characters DOS allows in a name besides letters and digits.
bool isDosCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The character an alias uses for a host character; 0 drops it.
char aliasCharacter(char c) {
    c = upper(c);
    if (isDosCharacter(c)) return c;
    if (c == ' ' || c == '.') return 0;
    return '_';
}

std::string aliasPart(const std::string& text, size_t limit) {
    std::string part;
    for (char c : text) {
        if (part.size() == limit) break;
        if (char a = aliasCharacter(c)) part += a;
    }
    return part;
}

std::string makeAlias(const std::string& host, const std::unordered_set<std::string>& taken) {
    const size_t first = host.find_first_not_of('.');
    const std::string stem = first == std::string::npos ? "" : host.substr(first);
    const size_t dot = stem.rfind('.');
    std::string base = aliasPart(stem.substr(0, dot), 8);
    const std::string extension = dot == std::string::npos ? "" : aliasPart(stem.substr(dot + 1), 3);
    if (base.empty()) base = "_";
    for (unsigned number = 1;; ++number) {
        const std::string tail = "~" + std::to_string(number);
        std::string alias = base.substr(0, 8 - tail.size()) + tail;
        if (!extension.empty()) alias += "." + extension;
        if (!taken.count(alias)) return alias;
    }
}

// The 11-character form of a name as DOS shows it.
std::string nameForm(const std::string& name) {
    if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
    const size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    extension.resize(3, ' ');
    return base + extension;
}

// One part of a pattern into `width` characters: '*' fills the rest with
// '?', characters beyond the width are ignored.
std::string patternPart(const std::string& text, size_t width) {
    std::string part;
    for (char c : text) {
        if (c == '*') {
            part.resize(width, '?');
            break;
        }
        if (part.size() < width) part += upper(c);
    }
    part.resize(width, ' ');
    return part;
}

}  // namespace

std::string upperAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = upper(c);
    return out;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && upperAscii(a) == upperAscii(b);
}

bool isDosName(const std::string& name) {
    const size_t dot = name.find('.');
    const size_t baseLength = dot == std::string::npos ? name.size() : dot;
    if (baseLength < 1 || baseLength > 8) return false;
    if (dot != std::string::npos) {
        const size_t extensionLength = name.size() - dot - 1;
        if (extensionLength < 1 || extensionLength > 3) return false;
    }
    for (size_t i = 0; i < name.size(); ++i)
        if (i != dot && !isDosCharacter(name[i])) return false;
    return true;
}

std::vector<Entry> nameEntries(std::vector<std::string> hostNames) {
    std::sort(hostNames.begin(), hostNames.end());
    std::vector<Entry> entries(hostNames.size());
    std::unordered_set<std::string> taken;
    // Names DOS can show as they are come first, so that an alias never
    // takes the name of a file that has it; among case variants the
    // all-capitals one sorts first and keeps the plain name.
    for (size_t i = 0; i < hostNames.size(); ++i) {
        entries[i].host = hostNames[i];
        const std::string shown = upperAscii(hostNames[i]);
        if (isDosName(shown) && taken.insert(shown).second) entries[i].dos = shown;
    }
    for (Entry& entry : entries) {
        if (!entry.dos.empty()) continue;
        entry.dos = makeAlias(entry.host, taken);
        taken.insert(entry.dos);
    }
    return entries;
}

std::string patternForm(const std::string& pattern) {
    if (pattern == "." || pattern == "..") return nameForm(pattern);
    const size_t dot = pattern.find('.');
    const std::string base = pattern.substr(0, dot);
    std::string extension;
    if (dot != std::string::npos) extension = pattern.substr(dot + 1, pattern.find('.', dot + 1) - dot - 1);
    return patternPart(base, 8) + patternPart(extension, 3);
}

bool hasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool matchesForm(const std::string& form, const std::string& name) {
    const std::string shown = nameForm(name);
    for (size_t i = 0; i < 11; ++i)
        if (form[i] != '?' && form[i] != shown[i]) return false;
    return true;
}

}  // namespace pc::dos::detail
