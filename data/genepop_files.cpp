// Genepop files turned into the lab's genotype table.
#include "data/genepop_files.h"

#include <cctype>
#include <vector>

#include "data/lab_text.h"

namespace lab {

namespace {

// `number` is the line's place in the file, counted from 1.
struct Line {
    std::string text;  // trimmed, its line end dropped
    int number;
};

std::vector<Line> lines_of(const std::string& text) {
    std::vector<Line> lines;
    size_t from = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int number = 1;
    // The loop runs while `from` is at most the size, so a final newline yields one more empty
    // line. For example, "a\nb\n" gives "a" (1), "b" (2) and "" (3), and empty text gives one
    // empty line.
    while (from <= text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        trim(line);
        lines.push_back(Line{line, number++});
        if (end == text.size()) break;
        from = end + 1;
    }
    return lines;
}

// This is an exact match after trimming and lower-casing, so "POP" counts but "Pop 1" does not.
bool pop_line(const std::string& line) { return lower(line) == "pop"; }

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    // The appended blank flushes the last word. Runs of spaces or tabs give no empty words.
    for (const char c : text + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

bool digits(const std::string& text) {
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    // An empty string is not digits.
    return !text.empty();
}

}  // namespace

bool looks_like_genepop(const std::string& text) {
    const std::vector<Line> lines = lines_of(text);
    // The search starts at index 1 so that the title line is never taken for a Pop line. The first
    // Pop line decides the result: the first non-empty line after it must hold a comma.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        if (!pop_line(lines[i].text)) continue;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            if (lines[j].text.empty()) continue;
            return lines[j].text.find(',') != std::string::npos;
        }
    }
    return false;
}

bool read_genepop(const NamedText& input, GenotypeTable& table, std::string& message) {
    table = GenotypeTable{};
    table.name = input.name;
    table.named = true;
    const std::vector<Line> lines = lines_of(input.text);
    size_t at = 1;  // the title is line 1
    std::vector<std::string> names;
    // The names are the lines between the title and the first Pop line. A line may hold several
    // names split at commas, with empty pieces dropped, so "A, B" and "A" over "B" give the same
    // two loci.
    for (; at < lines.size() && !pop_line(lines[at].text); ++at) {
        const std::string& line = lines[at].text;
        if (line.empty()) continue;
        size_t from = 0;
        for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1) {
            std::string name = line.substr(from, comma - from);
            trim(name);
            if (!name.empty()) names.push_back(name);
        }
        std::string name = line.substr(from);
        trim(name);
        if (!name.empty()) names.push_back(name);
    }
    for (const std::string& name : names) table.loci.push_back(LocusColumns{name, 0, 0});
    size_t digitsPerAllele = 0;
    int firstCodeLine = 0;
    int populations = 0;
    for (; at < lines.size(); ++at) {
        const Line& line = lines[at];
        if (line.text.empty()) continue;
        if (pop_line(line.text)) {
            ++populations;
            continue;
        }
        const std::string where = place(input.name, line.number);
        const size_t comma = line.text.find(',');
        if (comma == std::string::npos) {
            message = where + ": an individual's line is \"ID , genotypes\", with a comma after the ID";
            return false;
        }
        std::string id = line.text.substr(0, comma);
        trim(id);
        // The genotypes are the blank-separated words after the first comma, and there must be one
        // per named locus.
        const std::vector<std::string> genotypes = words(line.text.substr(comma + 1));
        if (genotypes.size() != names.size()) {
            message = where + ": " + shown_id(id) + " has " + std::to_string(genotypes.size()) +
                      " genotypes, but the file names " + std::to_string(names.size()) + " loci";
            return false;
        }
        LabIndividual individual{id, {}, where};
        for (size_t l = 0; l < genotypes.size(); ++l) {
            const std::string& code = genotypes[l];
            if (!digits(code) || (code.size() != 4 && code.size() != 6)) {
                message = where + ": \"" + code + "\" of " + shown_id(id) + " at locus " + names[l] +
                          " is not a genotype: Genepop writes two alleles of two digits (0102) or of three (152160), "
                          "00 or 000 untyped";
                return false;
            }
            // The first genotype read fixes the digits per allele for the whole file. Its line is
            // kept for the message on a mismatch.
            if (digitsPerAllele == 0) {
                digitsPerAllele = code.size() / 2;
                firstCodeLine = line.number;
            } else if (code.size() / 2 != digitsPerAllele) {
                message = where + ": \"" + code + "\" of " + shown_id(id) + " at locus " + names[l] + " has alleles of " +
                          std::to_string(code.size() / 2) + " digits, but line " + std::to_string(firstCodeLine) +
                          " has " + std::to_string(digitsPerAllele) +
                          ": a Genepop file writes every allele with the same number of digits";
                return false;
            }
            // The code is split at its middle. For example, "152160" gives 152 and 160, and "0102"
            // gives 1 and 2. If either half is 0, both become untyped: "0012" gives two
            // UNTYPED_SIZE values.
            const int32_t a = std::stoi(code.substr(0, digitsPerAllele));
            const int32_t b = std::stoi(code.substr(digitsPerAllele));
            const bool typed = a > 0 && b > 0;
            individual.sizes.push_back(typed ? a : UNTYPED_SIZE);
            individual.sizes.push_back(typed ? b : UNTYPED_SIZE);
        }
        table.individuals.push_back(individual);
    }
    // If no genotype was read, the digits per allele stay 0 and the note says so.
    table.note = input.name + ": Genepop, " + std::to_string(names.size()) + " loci, " +
                 std::to_string(table.individuals.size()) + " individuals in " + std::to_string(populations) + " Pop" +
                 (populations == 1 ? "" : "s") + ", alleles of " + std::to_string(digitsPerAllele) + " digits";
    return true;
}

}  // namespace lab
